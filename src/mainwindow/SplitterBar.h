#pragma once

#include <QWidget>

namespace cvls {

// `picSeperator`: the thin bar between editor and output area. It only
// reports the mouse; the window decides where the bar goes. While a button is
// held the bar keeps the pointer, so moves arrive also outside it.
class SplitterBar : public QWidget
{
    Q_OBJECT
public:
    explicit SplitterBar(QWidget *parent = nullptr);

Q_SIGNALS:
    void buttonDown();
    // y: the pointer's vertical position inside the bar, in pixels.
    void mouseMoved(double y);
    void buttonUp();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace cvls
