#include "JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// setjmp in RunEncode with the message kept here.
struct TEncodeErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TEncodeErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// The compressor has nothing to warn about for an image in memory; nothing goes to stderr.
void IgnoreMessage(j_common_ptr) {}

// What the setjmp function reads and writes; the caller owns everything with a destructor.
struct TEncodeJob {
    jpeg_destination_mgr dest;  // first, so that libjpeg's pointer to it is a pointer to the job
    const QImage* image;        // Format_RGB888
    int quality;
    unsigned char* buffer;  // malloc'd here, grown by realloc, always freed by the caller
    size_t capacity;
    size_t size;  // bytes of buffer written once the compressor has finished
};

constexpr size_t FirstBufferSize = 256 * 1024;

TEncodeJob* JobOf(j_compress_ptr cinfo) { return reinterpret_cast<TEncodeJob*>(cinfo->dest); }

void InitDestination(j_compress_ptr cinfo) {
    TEncodeJob* job = JobOf(cinfo);
    job->dest.next_output_byte = job->buffer;
    job->dest.free_in_buffer = job->capacity;
}

// The buffer is full: twice the room, the bytes so far kept.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    TEncodeJob* job = JobOf(cinfo);
    const size_t used = job->capacity;
    auto* grown = static_cast<unsigned char*>(std::realloc(job->buffer, used * 2));
    if (grown == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    job->buffer = grown;
    job->capacity = used * 2;
    job->dest.next_output_byte = job->buffer + used;
    job->dest.free_in_buffer = job->capacity - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    TEncodeJob* job = JobOf(cinfo);
    job->size = job->capacity - job->dest.free_in_buffer;
}

// The only function that calls setjmp: its locals are trivially destructible.
bool RunEncode(jpeg_compress_struct* cinfo, TEncodeErrorManager* err, TEncodeJob* job) {
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(cinfo);
    job->buffer = static_cast<unsigned char*>(std::malloc(FirstBufferSize));
    if (job->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    job->capacity = FirstBufferSize;
    job->dest.init_destination = InitDestination;
    job->dest.empty_output_buffer = EmptyOutputBuffer;
    job->dest.term_destination = TermDestination;
    cinfo->dest = &job->dest;
    cinfo->image_width = static_cast<JDIMENSION>(job->image->width());
    cinfo->image_height = static_cast<JDIMENSION>(job->image->height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, job->quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg takes rows as non-const pointers but only reads them.
        JSAMPROW row =
            const_cast<JSAMPROW>(job->image->constScanLine(static_cast<int>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

QByteArray EncodeJpeg(const QImage& image, int quality, QString* error) {
    if (image.isNull()) {
        if (error) *error = QStringLiteral("Empty picture");
        return {};
    }
    const QImage rgb =
        image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    TEncodeErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = IgnoreMessage;
    TEncodeJob job{};
    job.image = &rgb;
    job.quality = quality;
    const bool encoded = RunEncode(&cinfo, &err, &job);
    // The destination is the job's own: libjpeg must not reach it after this.
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes;
    if (encoded)
        bytes = QByteArray(reinterpret_cast<const char*>(job.buffer), static_cast<qsizetype>(job.size));
    std::free(job.buffer);
    if (!encoded && error) *error = QString::fromLocal8Bit(err.message);
    return bytes;
}
