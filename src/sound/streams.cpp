// The sixteen stream channels: their frame buffers, fill callbacks, volume, pan and filter, and the
// end-of-frame pass that completes every buffer and queues it for the platform.
#include "streams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "osdepend.h"
#include "sound/sndintrf.h"

namespace {

// Opening a stream reserves consecutive channels and gives each a buffer of one frame. During the
// frame stream_update compares the position due now with generated, and fill has the callback
// append the difference. The end-of-frame pass adds the rest, rewinds, filters and queues. A
// non-null buffer marks a channel in use. In a joined stream the first channel holds the group
// size and drives the callback, so updates must name that channel.
struct Channel {
    int joined = 1;
    char name[40] = {};
    void *buffer = nullptr;
    int samples_per_frame = 0;
    int sample_rate = 0;
    int bits = 16;
    int volume = 100;
    int pan = STREAM_PAN_CENTER;
    int generated = 0;
    int us_per_sample = 0;
    int param = 0;
    StreamCallback callback = nullptr;
    StreamMultiCallback multi_callback = nullptr;
    int filter_memory = 0;
    int r1 = 0, r2 = 0, r3 = 0, cap = 0;
};

Channel channels[STREAM_CHANNELS];

bool valid(int c) {
    return c >= 0 && c < STREAM_CHANNELS;
}

// The offset counts samples, not bytes: offset 100 lies 200 bytes in for 16-bit data.
void *sample_at(const Channel &ch, int offset) {
    return static_cast<uint8_t *>(ch.buffer) + offset * (ch.bits / 8);
}

int open_channel(int c, const char *name, int sample_rate, int bits) {
    Channel &ch = channels[c];
    std::strncpy(ch.name, name != nullptr ? name : "", sizeof ch.name - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set here; 39
    // characters fit.
    ch.name[sizeof ch.name - 1] = 0;
    int fps = current_spec->frames_per_second;
    ch.samples_per_frame = fps > 0 ? sample_rate / fps : 0;
    // With sound off a stream still exists, with nothing to hold; a null buffer would mean "free".
    size_t bytes = static_cast<size_t>(ch.samples_per_frame) * (bits / 8);
    ch.buffer = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (ch.buffer == nullptr) return -1;
    // The rate is rebuilt from whole samples per frame so that buffer and rate agree: 22050 at 60
    // frames gives 367 samples and a rate of 22020.
    ch.sample_rate = ch.samples_per_frame * fps;
    ch.volume = 100;
    ch.bits = bits;
    ch.pan = STREAM_PAN_CENTER;
    ch.generated = 0;
    ch.us_per_sample = ch.sample_rate != 0 ? 1000000 / ch.sample_rate : 0;
    ch.filter_memory = 0;
    return 0;
}

int open_stream(int n, const char *const *names, int sample_rate, int bits) {
    // A stream that would pass the sixteenth channel is refused and takes no numbers.
    if (n < 1 || sound_reserve_channels(0) + n > STREAM_CHANNELS) return -1;
    int first = sound_reserve_channels(n);
    channels[first].joined = n;
    for (int i = 0; i < n; i++)
        if (open_channel(first + i, names[i], sample_rate, bits) != 0) return -1;
    return first;
}

// The position moves on only after the callback, which needs the old one to find its place, and it
// moves for all joined channels together, even with no callback set.
void fill(int first, int count) {
    Channel &head = channels[first];
    profiler_switch(PROFILER_SOUND);
    if (head.joined == 1) {
        if (head.callback != nullptr) head.callback(head.param, sample_at(head, head.generated), count);
    } else if (head.multi_callback != nullptr) {
        void *buffers[STREAM_CHANNELS];
        for (int i = 0; i < head.joined; i++)
            buffers[i] = sample_at(channels[first + i], channels[first + i].generated);
        head.multi_callback(head.param, buffers, count);
    }
    profiler_switch(PROFILER_END);
    for (int i = 0; i < head.joined; i++)
        channels[first + i].generated += count;
}

// A first-order low-pass in place over one finished frame, carrying its last sample into the next frame.
template <typename Sample> void run_filter(Channel &ch) {
    // Besides the switched-off filter this keeps out two zero divisors: the resistor sum, and the
    // sample rate, which is 0 when a frame has no samples.
    if (ch.cap == 0 || ch.samples_per_frame == 0 || ch.r1 + ch.r2 + ch.r3 == 0) return;
    double r = static_cast<double>(ch.r1) * (ch.r2 + ch.r3) / (ch.r1 + ch.r2 + ch.r3);
    float c = static_cast<float>(ch.cap * 1e-12);
    // k is the share of the previous output that is kept, scaled by 65536. When R times C equals
    // one sample period it is 1/e, or 24109.
    int64_t k = static_cast<int64_t>(std::exp(-1 / (r * c) / ch.sample_rate) * 65536);
    Sample *y = static_cast<Sample *>(ch.buffer);
    // k reaches 65535 and a difference of two samples 65535: the product needs more than 32 bits.
    int64_t previous = ch.filter_memory;
    for (int i = 0; i < ch.samples_per_frame; i++) {
        // With k at 32768, a previous output of 100 and an input of 0 give 50. The result lies
        // between the two, so it needs no clipping.
        int64_t value = y[i] + k * (previous - y[i]) / 65536;
        y[i] = static_cast<Sample>(value);
        previous = y[i];
    }
    ch.filter_memory = static_cast<int>(previous);
}

} // namespace

// Buffer pointers are dropped without being freed, so streams_stop must come before a second
// start.
int streams_start() {
    for (Channel &ch : channels) {
        ch.joined = 1;
        ch.buffer = nullptr;
    }
    return 0;
}

void streams_stop() {
    for (Channel &ch : channels) {
        std::free(ch.buffer);
        ch = Channel{};
    }
}

int stream_init(const char *name, int sample_rate, int bits, int param, StreamCallback callback) {
    int first = open_stream(1, &name, sample_rate, bits);
    if (first < 0) return -1;
    channels[first].param = param;
    channels[first].callback = callback;
    channels[first].multi_callback = nullptr;
    // open_channel clears only the filter's memory; zeroing the parts here makes a new stream
    // start unfiltered.
    channels[first].r1 = channels[first].r2 = channels[first].r3 = channels[first].cap = 0;
    return first;
}

int stream_init_multichannel(int n, const char *const *names, int sample_rate, int bits, int param,
                             StreamMultiCallback callback) {
    int first = open_stream(n, names, sample_rate, bits);
    if (first < 0) return -1;
    for (int i = 0; i < n; i++) {
        Channel &ch = channels[first + i];
        ch.param = param;
        ch.callback = nullptr;
        ch.multi_callback = callback;
        ch.r1 = ch.r2 = ch.r3 = ch.cap = 0;
    }
    return first;
}

void stream_update(int channel, int min_interval) {
    if (!valid(channel) || channels[channel].buffer == nullptr) return;
    Channel &ch = channels[channel];
    int count = sound_frame_position(ch.samples_per_frame) - ch.generated;
    // At 45 microseconds a sample and an interval of 100, two samples (90) wait and three (135)
    // are rendered. With an interval of 0, a stream already up to date stops here too.
    if (count * ch.us_per_sample <= min_interval) return;
    fill(channel, count);
}

void streams_end_frame() {
    if (active_machine->sample_rate == 0) return;
    // The step skips the other channels of a joined stream: a pair at 3 leads on to 5. It is at
    // least 1, so the loop always advances.
    for (int c = 0; c<STREAM_CHANNELS; c += channels[c].joined> 0 ? channels[c].joined : 1) {
        Channel &head = channels[c];
        if (head.buffer == nullptr) continue;
        int remaining = head.samples_per_frame - head.generated;
        if (remaining > 0) fill(c, remaining);
        for (int i = 0; i < head.joined; i++) {
            Channel &ch = channels[c + i];
            // Filtering works in place over the whole buffer, so it must follow the last fill and
            // run once per frame; a second run would filter the same samples again.
            ch.generated = 0;
            if (ch.bits == 16)
                run_filter<int16_t>(ch);
            else
                run_filter<int8_t>(ch);
        }
    }
    for (int c = 0; c < STREAM_CHANNELS; c++) {
        const Channel &ch = channels[c];
        if (ch.buffer == nullptr) continue;
        // The 16-bit call takes its length in bytes, so 367 samples are passed as 734.
        if (ch.bits == 16)
            osd_queue_stream_16bit(c, ch.buffer, ch.samples_per_frame * 2, ch.sample_rate, ch.volume, ch.pan);
        else
            osd_queue_stream_8bit(c, ch.buffer, ch.samples_per_frame, ch.sample_rate, ch.volume, ch.pan);
    }
}

void stream_set_volume(int channel, int volume) {
    if (!valid(channel)) return;
    // Above 100 a volume is on a 0-255 scale: 255 is stored as 25.
    channels[channel].volume = volume <= 100 ? volume : volume * 25 / 255;
}

int stream_get_volume(int channel) {
    return valid(channel) ? channels[channel].volume : 0;
}

void stream_set_pan(int channel, int pan) {
    if (valid(channel)) channels[channel].pan = pan;
}

int stream_get_pan(int channel) {
    return valid(channel) ? channels[channel].pan : 0;
}

const char *stream_get_name(int channel) {
    return valid(channel) && channels[channel].buffer != nullptr ? channels[channel].name : nullptr;
}

// The name must not be null. The result points to the channel's own copy, cut to 39 characters.
const char *stream_set_name(int channel, const char *name) {
    if (!valid(channel) || channels[channel].buffer == nullptr) return nullptr;
    Channel &ch = channels[channel];
    std::strncpy(ch.name, name, sizeof ch.name - 1);
    ch.name[sizeof ch.name - 1] = 0;
    return ch.name;
}

// An unused channel gives 0, although its bits field starts at 16.
int stream_get_sample_bits(int channel) {
    return valid(channel) && channels[channel].buffer != nullptr ? channels[channel].bits : 0;
}

int stream_get_sample_rate(int channel) {
    return valid(channel) && channels[channel].buffer != nullptr ? channels[channel].sample_rate : 0;
}

// The length is in samples, not bytes.
int stream_get_buffer_length(int channel) {
    return valid(channel) && channels[channel].buffer != nullptr ? channels[channel].samples_per_frame : 0;
}

// The pointer is to the start of the frame, not the fill position, and the buffer stays owned by
// the channel until streams_stop frees it.
void *stream_get_buffer(int channel) {
    return valid(channel) ? channels[channel].buffer : nullptr;
}

// Only the first channel of a joined stream gives the group's size; the others give 1, as an
// unused channel does.
int stream_get_joined(int channel) {
    return valid(channel) ? channels[channel].joined : 0;
}

// The values are used at the next end of frame, for that whole frame. The filter's memory is kept,
// so the output carries on from its last sample.
void stream_set_filter(int channel, int r1, int r2, int r3, int cap) {
    if (!valid(channel)) return;
    Channel &ch = channels[channel];
    ch.r1 = r1;
    ch.r2 = r2;
    ch.r3 = r3;
    ch.cap = cap;
}
