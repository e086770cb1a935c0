#pragma once
// The null device: accepts every call, checks handles and arguments, keeps resources in
// memory, draws nothing and counts calls (CallCount). For headless runs and benchmarks.
#include <memory>

#include "host/gpu/MemoryDevice.h"

class CNullDevice final : public CMemoryDevice {
 public:
  CNullDevice(const DevicePresentParams& params, const DeviceCaps& caps) : CMemoryDevice("null", params, caps) {}
};

class CNullGraphicsSystem final : public CMemoryGraphicsSystem {
 public:
  const char* BackendName() const override { return "null"; }

 protected:
  std::unique_ptr<IDevice> MakeDevice(const DevicePresentParams& params, const DeviceCaps& caps) override {
    return std::make_unique<CNullDevice>(params, caps);
  }
};

std::unique_ptr<CNullGraphicsSystem> Null_CreateGraphicsSystem();
