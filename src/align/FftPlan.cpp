#include "FftPlan.h"

#include <mutex>
#include <new>

namespace {

std::mutex PlannerMutex;

}  // namespace

TFftPlan::TFftPlan(int size) {
    std::lock_guard lock(PlannerMutex);
    in_ = fftwf_alloc_real(size_t(size));
    out_ = fftwf_alloc_complex(size_t(size / 2 + 1));
    if (in_ && out_) plan_ = fftwf_plan_dft_r2c_1d(size, in_, out_, FFTW_ESTIMATE);
    if (!plan_) {
        Free();
        throw std::bad_alloc();
    }
}

TFftPlan::~TFftPlan() {
    std::lock_guard lock(PlannerMutex);
    Free();
}

// Under PlannerMutex.
void TFftPlan::Free() {
    if (plan_) fftwf_destroy_plan(plan_);
    if (in_) fftwf_free(in_);
    if (out_) fftwf_free(out_);
    plan_ = nullptr;
    in_ = nullptr;
    out_ = nullptr;
}
