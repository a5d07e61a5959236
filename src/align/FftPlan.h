#pragma once
// One FFTW real-to-complex plan with its buffers, shared by the stages that need a spectrum (the
// features, the tonality of pauses). FFTW's planner is not thread-safe, executing distinct plans
// is: plans are made and destroyed under one lock, each thread runs its own.

#include <fftw3.h>

class TFftPlan {
  public:
    // Throws std::bad_alloc when FFTW cannot have its buffers or its plan; nothing is left
    // allocated then.
    explicit TFftPlan(int size);
    ~TFftPlan();
    TFftPlan(const TFftPlan&) = delete;
    TFftPlan& operator=(const TFftPlan&) = delete;
    // size samples in; Run gives size / 2 + 1 bins.
    float* In() { return in_; }
    const fftwf_complex* Run() {
        fftwf_execute(plan_);
        return out_;
    }

  private:
    void Free();

    float* in_ = nullptr;
    fftwf_complex* out_ = nullptr;
    fftwf_plan plan_ = nullptr;
};
