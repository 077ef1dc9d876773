/*
 * Chooses the caption word: either useCPU or a missing backend gives "CPU".
 */
#include "model/synthesis_device.h"

bool buildHasGpuBackend() { return FENNIMAR_GPU_BACKEND; }

QString synthesisDevice(bool useCPU, bool gpuBackend) {
    return useCPU || !gpuBackend ? QStringLiteral("CPU") : QStringLiteral("GPU");
}
