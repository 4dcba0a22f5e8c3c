// QX9_Sound: the device, the slot table, duplicating, playing static sounds,
// volumes, the fatal check and the unit's start and end. Loading is in
// QX9_Sound_Load.cpp, streams and fades in QX9_Sound_Stream.cpp.
#include "engine/sound/QX9_Sound.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include <vorbis/vorbisfile.h>

#include "engine/QX9_System.h"
#include "engine/QX9_System_Window.h"

// ---------------------------------------------------------------------------
// State

TSoundSlots GlobalSounds;
// Never destroyed: the unit's shut-down may run after the static objects'
// destructors (at exit).
std::vector<TGlobalSound>& TSoundSlots::Slots() {
    // One element more than the slot count, so a slot number indexes the vector directly and 0
    // stays free to mean no sound. The static is initialised once even if two threads make the
    // first call together.
    static std::vector<TGlobalSound>* const slots = new std::vector<TGlobalSound>(SOUND_SLOT_COUNT + 1);
    return *slots;
}
std::vector<TStreamBuffer> StreamBuffers(STREAM_CHANNEL_COUNT + 1);
TDirectSound* SoundDevice = nullptr;
TDirectSoundBuffer* SoundPrimaryBuffer = nullptr;
TDirectSound3DListener* SoundListener = nullptr;
bool Use3D = false;
int32_t DeviceChannels = 0;
int32_t DeviceRate = 0;
int32_t DeviceBits = 0;
int32_t RefillThreshold = 0;
int32_t StreamBufferSize = 0;
std::vector<uint8_t> StreamScratch;
int32_t LastRefillTime = 0;
TSoundFade FadeList;
TCriticalSection SoundLock;

namespace {

// Slots are never freed while the program runs, so the search can start
// where the last one ended.
int32_t FreeSlotHint = 1;
// ClearTables leaves this set, so the message is printed at most once per run, even after a second
// Sound_Init.
bool SlotsFullReported = false;
std::once_flag UnitStarted;

// Only the nodes after FadeList are on the heap; the head is a static object and is reset instead
// of deleted. Next is read before its node goes.
void FreeFades() {
    TSoundFade* f = FadeList.Next;
    while (f) {
        TSoundFade* next = f->Next;
        delete f;
        f = next;
    }
    FadeList = TSoundFade();
}

// Overwrites the pointers without releasing what they refer to, so ReleaseAll must have released
// the buffers, decoders and handles first.
void ClearTables() {
    for (TGlobalSound& s : GlobalSounds)
        s = TGlobalSound();
    for (TStreamBuffer& c : StreamBuffers)
        c = TStreamBuffer();
    FreeFades();
    FreeSlotHint = 1;
    LastRefillTime = 0;
}

// Releases everything the tables and the device hold.
void ReleaseAll() {
    for (int32_t i = 1; i <= SOUND_SLOT_COUNT; ++i) {
        TGlobalSound& s = GlobalSounds[i];
        if (s.Streamed) {
            if (s.OggFile) {
                // ov_clear frees what the decoder holds inside, not the OggVorbis_File object
                // itself, hence the separate delete.
                ov_clear(s.OggFile);
                delete s.OggFile;
                s.OggFile = nullptr;
            }
            if (s.FileHandle != INVALID_HANDLE_VALUE) {
                OS_CloseHandle(s.FileHandle);
                s.FileHandle = INVALID_HANDLE_VALUE;
            }
        }
        // Interfaces go before what they came from: the 3D interface before its buffer, and below,
        // all sound buffers before the listener, the primary buffer and lastly the device.
        if (s.Buffer3D)
            s.Buffer3D->Release();
        if (s.Buffer)
            s.Buffer->Release();
    }
    for (TStreamBuffer& c : StreamBuffers)
        if (c.Buffer)
            c.Buffer->Release();
    ClearTables();
    StreamScratch.clear();
    // clear alone would keep the capacity allocated.
    StreamScratch.shrink_to_fit();
    if (SoundListener)
        SoundListener->Release();
    SoundListener = nullptr;
    if (SoundPrimaryBuffer)
        SoundPrimaryBuffer->Release();
    SoundPrimaryBuffer = nullptr;
    if (SoundDevice)
        SoundDevice->Release();
    SoundDevice = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Unit start and end

void QX9_Sound_Initialization() {
    // The memory callbacks are fixed functions (OggMemRead and its kin); what
    // remains is to have the device released at the program's end.
    std::call_once(UnitStarted, [] { AddUnitShutdown(QX9_Sound_Finalization); });
}

// May run more than once: ReleaseAll leaves empty tables and null pointers, so a second pass finds
// nothing to release.
void QX9_Sound_Finalization() {
    std::lock_guard<TCriticalSection> guard(SoundLock);
    ReleaseAll();
}

// ---------------------------------------------------------------------------
// Device

void Sound_Check(int32_t result, const std::string& operation) {
    // Every nonzero result is fatal, positive codes included, so callers that can live with a
    // failure must test the result themselves, as StoreStatic does when checked is false.
    if (result == 0)
        return;
    AppendEngineError(operation + ": " + DSound_ResultText(result) + " -> DIRECTSOUND INTERNAL ERROR");
    FatalStop();
}

void Sound_Init(int32_t channels, int32_t rate, int32_t bits, bool use3D, intptr_t window) {
    QX9_Sound_Initialization();
    std::lock_guard<TCriticalSection> guard(SoundLock);
    ReleaseAll(); // a second set-up starts from nothing
    Use3D = use3D;

    Sound_Check(DirectSoundCreate(SoundDevice), "DirectSoundCreate");
    if (window == -1)
        window = reinterpret_cast<intptr_t>(GetMainWindow());
    // Priority level is needed for the SetFormat call below; DirectSound refuses to change the
    // primary format at the normal level.
    Sound_Check(SoundDevice->SetCooperativeLevel(window, DSSCL_PRIORITY), "DirectSound.SetCooperativeLevel");

    TDSBufferDesc primary;
    // The listener can only be queried from a primary buffer made with DSBCAPS_CTRL3D, so this
    // flag and the query below both depend on Use3D.
    primary.Flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | (Use3D ? DSBCAPS_CTRL3D : 0);
    Sound_Check(SoundDevice->CreateSoundBuffer(primary, SoundPrimaryBuffer), "DirectSound.CreateSoundBuffer");
    if (Use3D)
        Sound_Check(SoundPrimaryBuffer->QueryListener(SoundListener), "DSPrimaryBuffer.QueryInterface");

    DeviceChannels = channels;
    DeviceRate = rate;
    DeviceBits = bits;
    // Both assume 16-bit samples whatever the device's bits.
    RefillThreshold = int32_t(int64_t(rate) * channels * 2);
    // The product is formed in 64 bits and then narrowed. At 44100 Hz stereo this gives 705600
    // bytes, four times the threshold of 176400.
    StreamBufferSize = int32_t(int64_t(rate) * channels * 8);

    Sound_Check(SoundPrimaryBuffer->SetFormat(DSound_PcmFormat(uint32_t(channels), uint32_t(rate), uint32_t(bits))),
                "DSPrimaryBuffer.SetFormat");
    ClearTables();
}

// ---------------------------------------------------------------------------
// Slots

int32_t Sound_FindFreeSlot() {
    // The slot is found, not reserved: the caller must hold SoundLock from before this call until
    // it has filled the slot, or another thread could be given the same number. The lock is
    // therefore taken twice by one thread and has to be reentrant.
    std::lock_guard<TCriticalSection> guard(SoundLock);
    for (int32_t i = FreeSlotHint; i <= SOUND_SLOT_COUNT; ++i) {
        const TGlobalSound& s = GlobalSounds[i];
        // Streams have no Buffer of their own, so both tests are needed to tell a stream from an
        // empty slot.
        if (!s.Buffer && !s.Streamed) {
            // The hint stays on this slot, not the next: if the caller fails before filling it,
            // the next search offers it again.
            FreeSlotHint = i;
            return i;
        }
    }
    // Past the end, so later searches fail at once instead of scanning the table, until
    // ClearTables sets the hint back to 1.
    FreeSlotHint = SOUND_SLOT_COUNT + 1;
    if (!SlotsFullReported) {
        SlotsFullReported = true;
        std::fprintf(stderr, "Sound: all %d sound slots are taken; further sounds are not loaded\n",
                     int(SOUND_SLOT_COUNT));
    }
    return 0;
}

int32_t Sound_Duplicate(int32_t id) {
    std::lock_guard<TCriticalSection> guard(SoundLock);
    if (id <= 0 || id > SOUND_SLOT_COUNT || !SoundDevice)
        return 0;
    const TGlobalSound& src = GlobalSounds[id];
    if (!src.Buffer) // streams and empty slots have nothing to share
        return 0;
    const int32_t slot = Sound_FindFreeSlot();
    if (slot == 0)
        return 0;
    TDirectSoundBuffer* copy = nullptr;
    // The duplicate shares the original's sample memory but has its own play position and volume.
    Sound_Check(SoundDevice->DuplicateSoundBuffer(src.Buffer, copy), "DirectSound.DuplicateSoundBuffer");
    TGlobalSound& d = GlobalSounds[slot];
    // This can't wipe src: src has a buffer, and a free slot has none.
    d = TGlobalSound();
    d.Buffer = copy;
    d.Group = src.Group;
    d.DataSize = src.DataSize;
    d.Volume = src.Volume;
    d.GroupVolume = src.GroupVolume;
    // The fade belongs to the original: a copy pointing at it would outlive it.
    d.Fade = nullptr;
    d.FileName = src.FileName;
    d.Streamed = src.Streamed;
    d.Channel = src.Channel;
    d.StreamPos = src.StreamPos;
    d.Loop = src.Loop;
    d.ResumePos = src.ResumePos;
    d.Channels = src.Channels;
    d.Rate = src.Rate;
    d.Bits = src.Bits;
    return slot;
}

// ---------------------------------------------------------------------------
// Playing

TDSResult Sound_PlayBuffer(TDirectSoundBuffer* buffer, uint32_t flags) {
    if (!buffer)
        return DSERR_INVALIDCALL;
    TDSResult r = DS_OK;
    // A lost buffer is restored and tried again; other errors are simply retried. After ten
    // failures the last result goes back to the caller.
    for (int attempt = 0; attempt < 10; ++attempt) {
        r = buffer->Play(0, 0, flags);
        if (r == DSERR_BUFFERLOST)
            buffer->Restore();
        if (r == DS_OK)
            break;
    }
    return r;
}

void Sound_PlayStatic(int32_t id, bool restart, bool loop) {
    std::lock_guard<TCriticalSection> guard(SoundLock);
    if (id <= 0 || id > SOUND_SLOT_COUNT)
        return;
    TDirectSoundBuffer* b = GlobalSounds[id].Buffer;
    if (!b)
        return;
    uint32_t status = 0;
    b->GetStatus(status);
    // A playing sound is only rewound and keeps its current looping mode; loop is not applied
    // here. Without restart, Play on a playing buffer lets it run on and just updates the looping
    // flag.
    if ((status & DSBSTATUS_PLAYING) && restart) {
        b->SetCurrentPosition(0);
        return;
    }
    Sound_PlayBuffer(b, loop ? DSBPLAY_LOOPING : 0);
}

void Sound_Play(int32_t id, bool restart, bool loop) {
    if (id <= 0 || id > SOUND_SLOT_COUNT)
        return;
    std::lock_guard<TCriticalSection> guard(SoundLock);
    // The lock is held from this test through the play call, so the slot can't change kind in
    // between.
    if (GlobalSounds[id].Streamed)
        Sound_PlayStream(id, restart, loop);
    else
        Sound_PlayStatic(id, restart, loop);
}

// ---------------------------------------------------------------------------
// Volumes

int32_t Sound_VolumeToDecibels(int32_t volume, int32_t groupVolume) {
    // The curve runs in extended precision and rounds to a single at each
    // stored step, halves to even at the end.
    const float v = float((long double)volume * groupVolume / 1000.0L);
    const float r = float(sqrtl(v));
    // Examples: 500 in a group at 500 gives v = 250, r = 15.81 and an attenuation of about 1955,
    // so -1955. Full volume, 1000 and 1000, gives -35, not 0; volume 0 gives -10000.
    const float attenuation = float(10000.0L - 10.0L * r / (r / 1309.0L + 1.0L / 132.0L));
    long a = std::lrint(attenuation);
    if (a < 0)
        a = 0;
    if (a > 10000)
        a = 10000;
    return -int32_t(a);
}

void Sound_SetVolume(int32_t id, int32_t volume) {
    if (id <= 0 || id > SOUND_SLOT_COUNT)
        return;
    std::lock_guard<TCriticalSection> guard(SoundLock);
    TGlobalSound& s = GlobalSounds[id];
    // The clamped volume is stored even when no buffer can take it now, and Sound_SetGroupVolume
    // reads it back later.
    s.Volume = volume < 0 ? 0 : (volume > 1000 ? 1000 : volume);
    const int32_t decibels = Sound_VolumeToDecibels(s.Volume, s.GroupVolume);
    TDirectSoundBuffer* b = s.Buffer;
    // A stream sounds through its channel's buffer. The channel must be in use and still name this
    // sound, or the volume of another sound would change.
    if (s.Streamed) {
        b = nullptr;
        if (s.Channel >= 1 && s.Channel <= STREAM_CHANNEL_COUNT) {
            const TStreamBuffer& c = StreamBuffers[s.Channel];
            if (c.InUse && c.SoundId == id)
                b = c.Buffer;
        }
    }
    if (b)
        b->SetVolume(decibels);
}

// Sounds with a Fade set are skipped, so a group-wide change doesn't override their fade. Empty
// slots carry group -1.
void Sound_SetGroupSoundsVolume(int32_t group, int32_t volume) {
    std::lock_guard<TCriticalSection> guard(SoundLock);
    for (int32_t i = 1; i <= SOUND_SLOT_COUNT; ++i)
        if (GlobalSounds[i].Group == group && !GlobalSounds[i].Fade)
            Sound_SetVolume(i, volume);
}

void Sound_SetGroupVolume(int32_t group, int32_t groupVolume) {
    const int32_t g = groupVolume < 0 ? 0 : (groupVolume > 1000 ? 1000 : groupVolume);
    std::lock_guard<TCriticalSection> guard(SoundLock);
    for (int32_t i = 1; i <= SOUND_SLOT_COUNT; ++i) {
        TGlobalSound& s = GlobalSounds[i];
        if (s.Group == group) {
            s.GroupVolume = g;
            // Passes the sound's own volume back in to reapply it under the new group volume: 800
            // with a group at 500 plays as 400, while Volume stays 800. Only slots in the group
            // now are changed; a static sound loaded later starts at 1000.
            Sound_SetVolume(i, s.Volume);
        }
    }
}
