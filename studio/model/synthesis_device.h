// The word the captions use for where synthesis runs. A GPU is named only when the build has a backend for one and
// the user has not chosen the CPU: without a backend the engine runs every layer on the CPU, whatever the settings.
#pragma once

#include <QString>

// Set when the studio is built (FENNIMAR_GPU_BACKEND).
bool buildHasGpuBackend();

// "CPU" or "GPU".
QString synthesisDevice(bool useCPU, bool gpuBackend = buildHasGpuBackend());
