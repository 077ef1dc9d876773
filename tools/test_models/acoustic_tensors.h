// The tensors of the acoustic fixture model, one function per component, in the order the runtime
// loads the components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acoustic_model.h"
#include "random_weights.h"

namespace test_models {

// Appends tensors whose values come from the model's seed and each tensor's own name.
class AcousticTensorList {
public:
    explicit AcousticTensorList(const AcousticModelOptions& options) : options_(options) {}

    const AcousticModelOptions& options() const { return options_; }

    // A matrix or convolution kernel, uniform in ±1/sqrt(fan_in).
    void matrix(const std::string& name, std::vector<int64_t> ne, int64_t fan_in);
    // A bias, uniform in the same range as the weights it follows.
    void bias(const std::string& name, int64_t n, int64_t fan_in);
    // weight [n_in, n_out] and bias [n_out] under prefix + ".weight" and ".bias".
    void linear(const std::string& prefix, int64_t n_in, int64_t n_out);
    // A norm weight around 1.
    void norm(const std::string& name, int64_t n);
    // A snake alpha [1, channels], kept positive; named with ".weight" appended when the options say so.
    void alpha(const std::string& name, int64_t channels);
    // Any other tensor: values middle ± half_width.
    void values(const std::string& name, tensor::Type type, std::vector<int64_t> ne, float half_width, float middle);
    // Renames the tensor added last; it keeps the values of its first name.
    void rename_last(const std::string& name) { tensors_.back().name = name; }

    std::vector<RandomTensor> take() { return std::move(tensors_); }

private:
    const AcousticModelOptions& options_;
    std::vector<RandomTensor> tensors_;
};

void add_quantiser(AcousticTensorList& list);
void add_residual_lm(AcousticTensorList& list);
void add_local_encoder(AcousticTensorList& list);
void add_diffusion_transformer(AcousticTensorList& list);
void add_projections(AcousticTensorList& list);
void add_stop_predictor(AcousticTensorList& list);
void add_audio_vae(AcousticTensorList& list);

}  // namespace test_models
