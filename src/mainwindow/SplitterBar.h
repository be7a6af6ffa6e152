#pragma once

#include <QWidget>

namespace cvls {

// `picSeperator`: the thin bar between editor and output area. It only
// reports the mouse; the window decides where the bar goes. While a button is
// held the bar keeps the pointer, so moves arrive also outside it.
//
// The bar itself is two pixels high, too thin to hit; the widget also takes
// the free strips above and below it (between the editor and the tab strip)
// and reports every position relative to the bar's own top edge.
class SplitterBar : public QWidget
{
    Q_OBJECT
public:
    explicit SplitterBar(QWidget *parent = nullptr);

    // bar: where the bar lies; grab: the larger area that takes the mouse
    // (it is made to contain the bar). Both in the parent's pixels.
    void place(const QRect &bar, const QRect &grab);
    // The bar as placed, in the parent's pixels.
    QRect bar() const { return mBar; }

Q_SIGNALS:
    void buttonDown();
    // y: the pointer's vertical position relative to the bar's top, in
    // pixels (taken from the bar's nearest edge when pressed beside it).
    void mouseMoved(double y);
    void buttonUp();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // From the widget's own coordinates to the bar's.
    double barY(double widgetY) const;

    QRect mBar;
    double mPressCorrection = 0;
};

} // namespace cvls
