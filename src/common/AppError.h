#pragma once

#include <QString>
#include <exception>
#include <string>

namespace cvls {

// Error numbers the program raises itself.
enum ErrorNumber : int {
    errInvalidArgument = 5,
    errUserCancelled = 11,
    errRegistry = 1001,
    errDialogCancelled = 32755,
};

// Error numbers of file failures (the numbers the platform gave them).
enum FileErrorNumber : int {
    errOutOfMemory = 7,
    errFileNotFound = 53,
    errFileAccess = 75,
};

// The program's own failure: a number, a description and, where a procedure
// names itself, a source. Database failures are not errors of this kind.
class AppError : public std::exception
{
public:
    AppError(int number, QString description, QString source = {})
        : mNumber(number), mDescription(std::move(description)), mSource(std::move(source)),
          mWhat(mDescription.toStdString())
    {
    }

    int number() const noexcept { return mNumber; }
    const QString &description() const noexcept { return mDescription; }
    const QString &source() const noexcept { return mSource; }
    bool isCancel() const noexcept
    {
        return mNumber == errUserCancelled || mNumber == errDialogCancelled;
    }
    const char *what() const noexcept override { return mWhat.c_str(); }

private:
    int mNumber;
    QString mDescription;
    QString mSource;
    std::string mWhat;
};

} // namespace cvls
