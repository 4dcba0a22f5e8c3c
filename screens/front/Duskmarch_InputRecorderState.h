// The input recorder's state: its mode, the record file and its blocks while
// recording, the record and its texts while replaying. Written by the
// recorder (screens/front/Duskmarch_InputRecorder.cpp); the replay reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/front/Duskmarch_InputRecorder.h"

struct TInputRecorderState {
    uint8_t Mode = InputRecorderOff;           // InputRecorderOff, ...Recording, ...Replaying
    std::string RecordName;                    // relative to ExePath
    THandle RecordFile = INVALID_HANDLE_VALUE; // INVALID_HANDLE_VALUE before set-up
    int32_t LastFlush = 0;                     // 0: the head is not written yet
    int32_t Interval = 1000;                   // ms between flushes
    int64_t Written = 0;                       // bytes written so far (the end of the data)
    int32_t ReplayScreenWidth = 0;             // the recorded screen size (replay)
    int32_t ReplayScreenHeight = 0;
    std::vector<TInputKeyFrame> KeyFrames;
    int32_t KeyFrameCount = 0;
    std::vector<TInputMouseSample> MouseSamples;
    int32_t MouseSampleCount = 0;
    // The record being replayed (read at set-up).
    TInputRecord ReplayRecord;
    THandle TextFile = INVALID_HANDLE_VALUE; // recording: the open text file
    std::vector<TReplayText> ReplayTexts;    // replay: in frame order
};
extern TInputRecorderState InputRecorderState;
