#pragma once
// The message a failed file operation gives the user, for tests that compare it word for word.

#include <QString>
#include <functional>

#include "FileError.h"

// The message of the EFileError that `call` throws; empty when it throws none.
inline QString FileErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EFileError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
