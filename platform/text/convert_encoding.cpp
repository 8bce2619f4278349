/*
 * Converts a whole byte string between two iconv encodings, growing the output until it fits. Work
 * runs in at most kMaxAttempts rounds. Each round either continues converting the input or, once
 * all input is read, flushes the codec's closing sequence. Any stop other than a full buffer gives
 * an empty result.
 */
#include "platform/text/convert_encoding.h"

#include "platform/text/iconv_codec.h"

#include <string>

namespace kesmora {
namespace {

constexpr int kMaxAttempts = 12;
constexpr std::size_t kGrowthExtra = 128;

// Room for the usual conversions in one go (ASCII to UTF-16 doubles the size).
std::size_t FirstEstimate(std::size_t inputSize) {
    // Example: 10 input bytes get room for 36 output bytes.
    return inputSize * 2 + 16;
}

} // namespace

Bytes ConvertEncoding(const Bytes& bytes, const Text& from, const Text& to) {
    using Status = platform::IconvCodec::Status;
    if (bytes.empty())
        return Bytes();
    platform::IconvCodec codec(to.c_str(), from.c_str());
    if (!codec.ok())
        return Bytes();
    const char* input = bytes.str().data();
    const std::size_t estimate = FirstEstimate(bytes.size());
    std::string out(estimate, '\0');
    std::size_t read = 0, used = 0;
    bool converted = false;
    // The rounds bound how often the buffer can grow; running out of rounds also gives the empty
    // result.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (!converted) {
            const platform::IconvCodec::Step step = codec.Convert(
                input + read, bytes.size() - read, out.data() + used, out.size() - used);
            read += step.read;
            used += step.written;
            if (step.status == Status::OutputFull) {
                // Each growth keeps what was written and adds half the first estimate plus 128
                // bytes: 36 bytes grow to 182.
                out.resize(out.size() + estimate / 2 + kGrowthExtra);
                continue;
            }
            if (step.status != Status::Done)
                return Bytes(); // all or nothing: no partial result
            // From here on, later rounds only retry the flush with more room and never feed input
            // again.
            converted = true;
        }
        // Everything is read; a stateful target may still need its closing sequence.
        const platform::IconvCodec::Step step = codec.Finish(out.data() + used, out.size() - used);
        used += step.written;
        if (step.status == Status::Done) {
            out.resize(used);
            return Bytes(std::move(out));
        }
        if (step.status != Status::OutputFull)
            return Bytes();
        out.resize(out.size() + estimate / 2 + kGrowthExtra);
    }
    return Bytes();
}

} // namespace kesmora
