// Speech through samples: a write names a phoneme and its intonation, and the phoneme's sample plays on
// the speech voice, a little higher and louder for each step of intonation.
#include "sound/speech.h"

#include "errorlog.h"
#include "osdepend.h"
#include "samples.h"

const char *const speech_phoneme_names[SPEECH_PHONEMES + 1] = {
    "EH3", "EH2", "EH1", "PA0", "DT",  "A1", "A2",  "ZH", "AH2", "I3",  "I2",  "I1",   "M",
    "N",   "B",   "V",   "CH",  "SH",  "Z",  "AW1", "NG", "AH1", "OO1", "OO",  "L",    "K",
    "J",   "H",   "G",   "F",   "D",   "S",  "A",   "AY", "Y1",  "UH3", "AH",  "P",    "O",
    "I",   "U",   "Y",   "T",   "R",   "E",  "W",   "AE", "AE1", "AW2", "UH2", "UH1",  "UH",
    "O2",  "O1",  "IU",  "U1",  "THV", "TH", "ER",  "EH", "E1",  "AW",  "PA1", "STOP", nullptr};

namespace {

int speech_voice;
GameSampleList *phoneme_samples;
int base_frequency = SPEECH_BASE_FREQUENCY;
int base_volume = SPEECH_BASE_VOLUME;

} // namespace

void speech_start(int voice) {
    free_samples(phoneme_samples);
    phoneme_samples = load_samples(speech_phoneme_names, "votrax");
    speech_voice = voice;
    base_frequency = SPEECH_BASE_FREQUENCY;
    base_volume = SPEECH_BASE_VOLUME;
}

void speech_write(uint32_t, uint32_t data) {
    const int phoneme = int(data & 0x3f);
    const int intonation = int(data >> 6 & 3);
    logerror("Speech : %s at intonation %d\n", speech_phoneme_names[phoneme], intonation);
    if (phoneme == SPEECH_STOP) osd_stop_sample(speech_voice);
    if (phoneme_samples == nullptr || phoneme >= phoneme_samples->total) return;
    const GameSample *sample = phoneme_samples->sample[phoneme];
    if (sample == nullptr) return; // a phoneme without a sample is silent
    const int frequency = base_frequency + 256 * intonation;
    const int volume = base_volume + 8 * intonation;
    // 16-bit data through the 8-bit player would play as twice as many samples of noise.
    if (sample->resolution == 16)
        osd_play_sample_16bit(speech_voice, sample->data, sample->length, frequency, volume, 0);
    else
        osd_play_sample_8bit(speech_voice, sample->data, sample->length, frequency, volume, 0);
}

int speech_status() {
    return osd_sample_stopped(speech_voice);
}

void speech_stop() {
    free_samples(phoneme_samples);
    phoneme_samples = nullptr;
}
