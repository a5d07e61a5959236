#include "ZipWriter.h"

#include <zip.h>

TZipWriter::TZipWriter(const QByteArray& path) {
    int code = 0;
    zip_ = zip_open(path.constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (zip_ == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        error_ = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
    }
}

TZipWriter::~TZipWriter() {
    if (zip_ != nullptr) zip_discard(zip_);
}

void TZipWriter::TakeError() { error_ = QString::fromLocal8Bit(zip_strerror(zip_)); }

bool TZipWriter::Add(const QString& name, const void* data, qint64 size, TMethod method) {
    if (zip_ == nullptr) return false;
    zip_source_t* source = zip_source_buffer(zip_, data, zip_uint64_t(size), 0);
    if (source == nullptr) {
        TakeError();
        return false;
    }
    const zip_int64_t index = zip_file_add(zip_, name.toUtf8().constData(), source, 0);
    if (index < 0) {
        zip_source_free(source);
        TakeError();
        return false;
    }
    const zip_int32_t compression = method == TMethod::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(zip_, zip_uint64_t(index), compression, 0) != 0) {
        TakeError();
        return false;
    }
    return true;
}

bool TZipWriter::Close(const std::function<void(double)>& progress, const std::atomic<bool>* cancel) {
    if (zip_ == nullptr) return false;
    progress_ = progress;
    cancel_ = cancel;
    if (progress_) {
        zip_register_progress_callback_with_state(
            zip_, 0.01,
            [](zip_t*, double done, void* self) { static_cast<TZipWriter*>(self)->progress_(done); }, nullptr,
            this);
    }
    if (cancel_ != nullptr) {
        zip_register_cancel_callback_with_state(
            zip_, [](zip_t*, void* self) { return static_cast<TZipWriter*>(self)->cancel_->load() ? 1 : 0; },
            nullptr, this);
    }
    if (zip_close(zip_) != 0) {
        TakeError();
        return false;  // the destructor discards it; libzip has removed its temporary file
    }
    zip_ = nullptr;
    return true;
}
