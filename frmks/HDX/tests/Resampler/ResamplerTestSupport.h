// ResamplerTestSupport: reading a cascade's stages back and driving it with whole signals.
#pragma once

#include "ResamplerCascade.h"
#include "ResamplerDecimator.h"
#include "ResamplerPolyphase.h"
#include "ResamplerSinc.h"
#include "vlesampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace resampler_test {

struct Destroy {
    void operator()(vlesampler* sampler) const { vlesampler_destroy(sampler); }
};
using Sampler = std::unique_ptr<vlesampler, Destroy>;

inline const vles::ResamplerCascade<float>& cascade(const Sampler& sampler)
{
    return *static_cast<const vles::ResamplerCascade<float>*>(sampler.get());
}

// One stage as text: "D1/2:99" (decimator, taps), "P160/147:49" (polyphase, taps
// per phase), "=" (identity), "S:15" (sinc, taps).
inline std::string describe(const vles::ResamplerStage<float>& stage)
{
    if (auto* d = dynamic_cast<const vles::ResamplerDecimator<float>*>(&stage))
        return "D1/" + std::to_string(d->factor()) + ":" + std::to_string(d->taps());
    if (auto* p = dynamic_cast<const vles::ResamplerPolyphase<float>*>(&stage)) {
        if (p->isIdentity())
            return "=";
        return "P" + std::to_string(p->up()) + "/" + std::to_string(p->down()) + ":" + std::to_string(p->tapsPerPhase());
    }
    if (dynamic_cast<const vles::ResamplerSinc<float>*>(&stage))
        return "S:" + std::to_string(stage.padding() * 2 + 1);
    return "?";
}

inline std::string plan(const Sampler& sampler)
{
    std::string text;
    const auto& chain = cascade(sampler);
    for (size_t i = 0; i < chain.stageCount(); ++i)
        text += (i ? " " : "") + describe(chain.stage(i));
    return text;
}

// The same input on every channel, through the cascade in blocks of `block`
// frames; returns channel 0's output. Every channel has its own output, and
// each must come out as channel 0 did, so a fault in one channel shows.
inline std::vector<float> run(vlesampler* sampler, const std::vector<float>& input, size_t block)
{
    const uint32_t channels = sampler->channels;
    std::vector<std::vector<float>> outputs(channels);
    std::vector<std::vector<float>> scratch(channels, std::vector<float>(block * 300 + 64));
    for (size_t at = 0; at < input.size(); at += block) {
        int32_t frames = static_cast<int32_t>(std::min(block, input.size() - at));
        std::vector<const float*> in(channels, input.data() + at);
        std::vector<float*> out(channels);
        for (uint32_t channel = 0; channel < channels; ++channel)
            out[channel] = scratch[channel].data();
        const int32_t made = vlesampler_resample(sampler, in.data(), 1, out.data(), 1, &frames, 0);
        for (uint32_t channel = 0; channel < channels; ++channel)
            outputs[channel].insert(outputs[channel].end(), scratch[channel].begin(), scratch[channel].begin() + made);
    }
    for (uint32_t channel = 1; channel < channels; ++channel) {
        const auto [mine, first] = std::mismatch(outputs[channel].begin(), outputs[channel].end(), outputs[0].begin());
        EXPECT_TRUE(outputs[channel].size() == outputs[0].size() && mine == outputs[channel].end())
            << "channel " << channel << " differs from channel 0 from frame " << (mine - outputs[channel].begin());
    }
    return outputs.empty() ? std::vector<float> {} : outputs[0];
}

} // namespace resampler_test
