// Loads arbitrary quick-state files into the running self-made cartridge and runs a frame on each: no
// value in a state file may make either CPU, the video or the sound read or write outside their buffers.
// The machine is started once, on a thread of its own that stops between frames for the next input, since
// starting it takes far longer than a frame. Before each input the machine gets back the state it had when
// fuzzing began, so that an input's outcome does not depend on the ones before it. An input of the whole
// state's size is the file; a shorter one replaces the start of that first state (registers first), so
// the fuzzer spends its time on the bytes that matter.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/drivers/neogeo_fixture_run.h"
#include "drivers/neogeo_state.h"
#include "scratch_dir.h"

namespace {

// Frames the cartridge runs before the first input, so that both CPUs are past their start.
constexpr int WARM_UP_FRAMES = 30;

struct Handover {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> input;
    bool input_ready = false;
    bool frame_done = false;
};

// Never destroyed: the machine's thread still waits on it when the fuzzer ends the process.
Handover *handover;
std::string state_path;
std::vector<uint8_t> first_state;
int frames_run;
bool input_running;

void write_state(const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(state_path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
}

// At every frame, with no CPU running: hands the frame of the last input back, then loads the next one.
void between_frames() {
    if (++frames_run < WARM_UP_FRAMES) return;
    if (first_state.empty()) {
        state_path = quick_state_path(0);
        neogeo_save_state();
        FILE *f = std::fopen(state_path.c_str(), "rb");
        if (f == nullptr) std::abort();
        first_state.resize(QUICK_STATE_SIZE);
        if (std::fread(first_state.data(), 1, QUICK_STATE_SIZE, f) != QUICK_STATE_SIZE) std::abort();
        std::fclose(f);
    }
    std::unique_lock<std::mutex> hold(handover->lock);
    if (input_running) {
        input_running = false;
        handover->frame_done = true;
        handover->changed.notify_all();
    }
    handover->changed.wait(hold, [] { return handover->input_ready; });
    handover->input_ready = false;
    write_state(first_state);
    if (neogeo_load_state() != 1) std::abort();
    std::vector<uint8_t> file = first_state;
    if (handover->input.size() == QUICK_STATE_SIZE)
        file = handover->input;
    else
        std::copy(handover->input.begin(),
                  handover->input.begin() + std::min(handover->input.size(), size_t(QUICK_STATE_SIZE)),
                  file.begin());
    write_state(file);
    neogeo_load_state();
    input_running = true;
}

void run_machine() {
    const std::string &dir = fuzz_scratch::scratch_dir("quickstate");
    static std::string savepath = dir;
    neogeo_options.savepath = savepath.c_str();
    quick_state_slot = 0;
    FixtureRunner runner(dir);
    FixtureRunner::each_frame = between_frames;
    runner.run("ttbb", 0x7fffffff);
    std::abort(); // the run ends only with the process
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::thread *machine = [] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort(); // the start-up talks a lot
        handover = new Handover;
        return new std::thread(run_machine);
    }();
    (void)machine;
    std::unique_lock<std::mutex> hold(handover->lock);
    handover->input.assign(data, data + size);
    handover->input_ready = true;
    handover->frame_done = false;
    handover->changed.notify_all();
    handover->changed.wait(hold, [] { return handover->frame_done; });
    return 0;
}
