// Recordings to latent patches and latent patches to samples, through the audio VAE.
#include <algorithm>
#include <cmath>

#include "voxcpm2_graph_utils.h"
#include "voxcpm2_runtime.h"

using tensor::Tensor;

namespace {

// Both limits serve the encode graphs as well as the pool and streaming decode graphs.
constexpr size_t kAudioVAEContextBytes = size_t(512) << 20;
constexpr size_t kAudioVAENodes = 262144;

// Linear interpolation; one sample stays one sample.
std::vector<float> resample_linear(const std::vector<float>& x, int from, int to) {
    const size_t n = x.size();
    if (n <= 1) return x;
    // Rounded up and at least 1. Going from 44100 to 16000, 441 samples become 160.
    const auto out_len = size_t(std::max(1.0, std::ceil(double(n) * double(to) / double(from))));
    std::vector<float> out(out_len);
    for (size_t i = 0; i < out_len; ++i) {
        // The output index mapped back to a place in the input. From 44100 to 16000, i = 1 gives p
        // = 2.75625, so the result lies 0.75625 of the way from x[2] to x[3].
        const double p = double(i) * double(from) / double(to);
        const size_t a = std::min(size_t(p), n - 1);
        // Past the last sample there is no right neighbour, so b equals a and the last value is
        // held. Doubling two samples gives p = 1.5 at i = 3, where a and b are both 1.
        const size_t b = std::min(a + 1, n - 1);
        const auto f = float(p - double(a));
        out[i] = (x[b] - x[a]) * f + x[a];
    }
    return out;
}

// The failure lines of one decoder graph; reserve and allocate may share one.
struct DecoderMessages {
    const char* context;
    const char* allocator;
    const char* reserve;
    const char* allocate;
    const char* compute;
};

const DecoderMessages kPoolDecode = {
    "failed to create AudioVAE decode context", "failed to create AudioVAE decode graph allocator",
    "failed to reserve AudioVAE decode graph memory", "failed to allocate AudioVAE decode graph tensors",
    "AudioVAE decode graph compute failed"};
const DecoderMessages kStreamingDecode = {
    "failed to create AudioVAE streaming decode context", "failed to create AudioVAE streaming decode graph allocator",
    "failed to allocate AudioVAE streaming decode graph", "failed to allocate AudioVAE streaming decode graph",
    "AudioVAE streaming decode graph compute failed"};

}  // namespace

// Lets a method returning samples fail in one statement. An empty result alone does not prove
// failure, since an empty pool range also gives one, without a message.
std::vector<float> VoxCPM2Runtime::fail_samples(const std::string& message) {
    fail(message);
    return {};
}

// Builds, places and computes one decoder graph for the pool and streaming paths. latents holds
// all frames of channel 0, then all of channel 1 and so on, because frames is the tensor's first
// dimension; its size must be frames * latent_dim.
std::vector<float> VoxCPM2Runtime::run_audio_vae_decoder(const std::vector<float>& latents, int64_t frames, int rate,
                                                         bool streaming) {
    const DecoderMessages& msg = streaming ? kStreamingDecode : kPoolDecode;
    TensorContextGuard ctx(tensor::init({kAudioVAEContextBytes, nullptr, true}));
    if (!ctx.get()) return fail_samples(msg.context);
    Tensor* in = tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, frames, audio_vae.config.latent_dim);
    tensor::set_input(in);
    Tensor* out = streaming ? audio_vae.decode_chunk(ctx.get(), in, rate) : audio_vae.decode(ctx.get(), in, rate);
    if (!out) return fail_samples("failed to build AudioVAE decode graph");
    tensor::set_output(out);
    tensor::Graph* graph = tensor::new_graph_custom(ctx.get(), kAudioVAENodes, false);
    tensor::build_forward_expand(graph, out);
    // Expanding from out takes in only what out depends on. The state updates are added to the
    // same graph before it is reserved, so one compute yields the samples and carries out the
    // updates.
    if (streaming) {
        audio_vae.stream_expand_updates(graph);
        if (!audio_vae.stream_alloc()) return fail_samples("failed to allocate AudioVAE streaming state");
    }
    // Kept from decode to decode: a fresh buffer would be mapped and faulted in again each time.
    tensor::Gallocr* galloc = decoder_memory_.get(backend);
    if (!galloc) return fail_samples(msg.allocator);
    // Reserving sizes the kept buffer for this graph, and allocating then gives its tensors their
    // places in it. The input can be written only after both.
    if (!tensor::gallocr_reserve(galloc, graph)) return fail_samples(msg.reserve);
    if (!tensor::gallocr_alloc_graph(galloc, graph)) return fail_samples(msg.allocate);
    if (size_t(tensor::nelements(in)) != latents.size() ||
        !tensor::backend_tensor_set(in, latents.data(), 0, latents.size() * sizeof(float))) {
        return fail_samples(msg.compute);
    }
    // Comes after the allocation and before the compute, when the graph's inputs have storage but
    // have not been read yet.
    audio_vae.prepare_decode_inputs();
    if (tensor::backend_graph_compute(backend, graph) != tensor::Status::SUCCESS) {
        return fail_samples(msg.compute);
    }
    return tensor_to_vector(out);
}

// The first usable rate wins: the caller's, then the decoder's output rate, then the model's
// sample rate. A caller passes 0 or less to get the model's own.
int32_t VoxCPM2Runtime::output_rate(int sample_rate) const {
    if (sample_rate >= 1) return sample_rate;
    return audio_vae.config.out_sample_rate >= 1 ? audio_vae.config.out_sample_rate : audio_vae.config.sample_rate;
}

// Windows of encode_window patches, each encoded with a lead of whole patches before it that covers
// the encoder's causal reach; the lead's latents are dropped, so every kept latent saw the history a
// one-shot encode gives it.
std::vector<float> VoxCPM2Runtime::encode_reference_audio(const std::vector<float>& samples, int sample_rate) {
    clear_error();
    if (!initialized) return fail_samples("runtime is not initialized");
    if (samples.empty()) return fail_samples("reference_wav must not be empty");
    const int32_t in_rate = audio_vae.config.sample_rate;
    // Resamples only when both rates are known and differ. A sample_rate below 1 means the samples
    // are taken to be at the encoder's rate already.
    std::vector<float> audio = sample_rate >= 1 && in_rate >= 1 && sample_rate != in_rate
                                   ? resample_linear(samples, sample_rate, in_rate)
                                   : samples;
    const int64_t hop = audio_vae.config.hop_length();
    const int64_t chunk = hop * locenc.config.patch_size;
    if (chunk < 1) return fail_samples("invalid AudioVAE hop length or patch size");
    // Zero-pads to whole patches so that every window yields a whole number of them. With a chunk
    // of 2560, 6000 samples become 3 * 2560 = 7680.
    audio.resize(size_t((int64_t(audio.size()) + chunk - 1) / chunk * chunk), 0.0f);

    const auto total = int64_t(audio.size());
    const int64_t window = chunk * std::max(encode_window, 1);
    // The history rounded up to whole patches: 3000 samples with a chunk of 2560 give a lead of
    // 5120. Without the rounding, a window could start inside a patch and its frames would not
    // divide by patch_size.
    const int64_t lead = (audio_vae.encoder_history() + chunk - 1) / chunk * chunk;
    // One allocator serves all windows of the call.
    StepAllocator memory;
    std::vector<float> feat;
    for (int64_t start = 0; start < total; start += window) {
        // The first window starts at 0 and has no lead; early windows get as much as exists. The
        // sample range always ends on a patch boundary, since total, start and window are
        // multiples of chunk.
        const int64_t from = std::max<int64_t>(0, start - lead);
        const std::vector<float> frames =
            encode_audio_window(audio.data() + from, std::min(total, start + window) - from, memory);
        // One failed window discards the latents gathered so far. encode_audio_window has already
        // recorded the message.
        if (frames.empty()) return {};
        // Skips the lead's values: its samples divided by hop are its frames, each feat_dim values
        // wide. With hop 640 and feat_dim 64, a lead of 5120 samples is 8 frames, so 512 values
        // are dropped.
        feat.insert(feat.end(), frames.begin() + ptrdiff_t((start - from) / hop * locenc.config.feat_dim),
                    frames.end());
    }
    return feat;
}

// Encodes n samples and returns the latents frame by frame, feat_dim values each, the order that
// patches use. samples is borrowed and must hold n values.
std::vector<float> VoxCPM2Runtime::encode_audio_window(const float* samples, int64_t n, StepAllocator& memory) {
    TensorContextGuard ctx(tensor::init({kAudioVAEContextBytes, nullptr, true}));
    if (!ctx.get()) return fail_samples("failed to create AudioVAE encode context");
    Tensor* in = tensor::new_tensor_1d(ctx.get(), tensor::Type::F32, n);
    tensor::set_input(in);
    Tensor* z = audio_vae.encode(ctx.get(), in);  // [frames, channels, 1]
    if (!z) return fail_samples("failed to build AudioVAE encode graph");
    if (z->ne[1] != locenc.config.feat_dim) {
        return fail_samples("AudioVAE reference latent dimension does not match VoxCPM2 feat_dim");
    }
    // Makes sure that the result can be cut into whole patches, which encode_reference_audio's
    // padding and lead are arranged to give.
    if (z->ne[0] < 1 || z->ne[0] % locenc.config.patch_size != 0) {
        return fail_samples("AudioVAE reference latent frames are not divisible by patch_size");
    }
    // The encoder's output keeps each channel's frames together, and the transpose puts each
    // frame's channels together. It only changes the view, so cont writes the values out in that
    // order for the download.
    Tensor* by_channel = tensor::reshape_2d(ctx.get(), z, z->ne[0], z->ne[1]);
    Tensor* frames = tensor::cont(ctx.get(), tensor::transpose(ctx.get(), by_channel));
    tensor::set_output(frames);
    tensor::Graph* graph = tensor::new_graph_custom(ctx.get(), kAudioVAENodes, false);
    tensor::build_forward_expand(graph, frames);
    tensor::Gallocr* galloc = memory.get(backend);
    if (!galloc) return fail_samples("failed to create AudioVAE encode graph allocator");
    if (!tensor::gallocr_reserve(galloc, graph)) return fail_samples("failed to reserve AudioVAE encode graph memory");
    if (!tensor::gallocr_alloc_graph(galloc, graph)) {
        return fail_samples("failed to allocate AudioVAE encode graph tensors");
    }
    if (!tensor::backend_tensor_set(in, samples, 0, size_t(n) * sizeof(float)) ||
        tensor::backend_graph_compute(backend, graph) != tensor::Status::SUCCESS) {
        return fail_samples("AudioVAE encode graph compute failed");
    }
    return tensor_to_vector(frames);
}

// Patches [first, end) of the pool as decoder input: value (channel c, time j * P + f) is element
// f * D + c of patch j.
std::vector<float> VoxCPM2Runtime::decoder_input(size_t first, size_t end) const {
    const size_t d = size_t(locenc.config.feat_dim), p = size_t(locenc.config.patch_size);
    // Total frames in the range, which is also the distance between channels in the result. With D
    // = 2, P = 2 and two patches it is 4, and element 1 of the second patch (f = 0, c = 1) lands
    // at 1 * 4 + 2 + 0 = 6.
    const size_t t_len = (end - first) * p;
    std::vector<float> latents(t_len * d);
    for (size_t j = first; j < end; ++j) {
        for (size_t f = 0; f < p; ++f) {
            for (size_t c = 0; c < d; ++c) latents[c * t_len + (j - first) * p + f] = output_pool[j][f * d + c];
        }
    }
    return latents;
}

// Decodes patches [start, end) of output_pool in one graph. A negative or too large end means the
// end of the pool, a negative start means 0, and an empty range returns no samples and records no
// error.
std::vector<float> VoxCPM2Runtime::decode_pool_range_to_waveform(int start, int end, int sample_rate) {
    clear_error();
    if (!initialized) return fail_samples("runtime is not initialized");
    const auto pool = int64_t(output_pool.size());
    const int64_t last = end < 0 || end > pool ? pool : end;
    const int64_t first = std::max(start, 0);
    if (first >= last) return {};
    // decoder_input reads the patches without bounds checks, so each size is verified first.
    for (int64_t j = first; j < last; ++j) {
        if (output_pool[size_t(j)].size() != size_t(patch_values())) {
            return fail_samples("output_pool contains an invalid latent patch");
        }
    }
    return run_audio_vae_decoder(decoder_input(size_t(first), size_t(last)), (last - first) * locenc.config.patch_size,
                       output_rate(sample_rate), false);
}

std::vector<float> VoxCPM2Runtime::decode_to_waveform(int sample_rate) {
    return decode_pool_range_to_waveform(0, -1, sample_rate);
}

// Decodes a single patch against the streaming state that audio_vae holds, so the patches of one
// stream must be passed in order.
std::vector<float> VoxCPM2Runtime::decode_patch_streaming(const std::vector<float>& patch, int sample_rate) {
    clear_error();
    if (!initialized) return fail_samples("runtime is not initialized");
    if (patch.size() != size_t(patch_values())) {
        return fail_samples("streaming decode received an invalid latent patch");
    }
    const size_t d = size_t(locenc.config.feat_dim), p = size_t(locenc.config.patch_size);
    std::vector<float> latents(patch.size());
    // The layout of decoder_input for a single patch: frame-by-frame values become channel by
    // channel, with p frames per channel.
    for (size_t f = 0; f < p; ++f) {
        for (size_t c = 0; c < d; ++c) latents[c * p + f] = patch[f * d + c];
    }
    return run_audio_vae_decoder(latents, int64_t(p), output_rate(sample_rate), true);
}
