#include "manager/recordings/mp2convert.h"

#include <mad.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "manager/recordings/audio.h"
#include "manager/recordings/mp2reader.h"

namespace {

constexpr unsigned kPhases = 16;        // slots of the filter bank's ring, per channel
constexpr size_t kPieceFrames = 48;     // a piece is cut after this many frames...
constexpr size_t kMaxPieceFrames = 96;  // ...and at the latest after this many
constexpr size_t kMaxPrimers = 2;       // 16 slots: at most two frames (of 12 slots)
constexpr size_t kMaxFrames = kMaxPrimers + kMaxPieceFrames;
constexpr size_t kMaxFrameSamples = 1152;

unsigned Slots(const mad_header& h) { return MAD_NSBSAMPLES(&h); }
unsigned Channels(const mad_header& h) { return MAD_NCHANNELS(&h); }

// What mad_synth_frame reads of a frame: its header, options and the
// subband samples of its channels and slots.
void CopyFrame(const mad_frame& from, mad_frame* to) {
  to->header = from.header;
  to->options = from.options;
  to->overlap = nullptr;
  const size_t bytes = Slots(from.header) * sizeof from.sbsample[0][0];
  for (unsigned ch = 0; ch < Channels(from.header); ++ch)
    std::memcpy(to->sbsample[ch], from.sbsample[ch], bytes);
}

struct Piece {
  Piece() : frames(new mad_frame[kMaxFrames]) {
    pcm.reserve(kMaxPieceFrames * kMaxFrameSamples * 4);
  }
  std::unique_ptr<mad_frame[]> frames;
  size_t count = 0;          // frames held, primers included
  size_t primers = 0;        // leading frames that only prime the filter bank
  bool chained = false;      // starts from `start`, the predecessor's final filter bank
  mad_synth start, end;      // end: the filter bank after the last frame
  std::vector<uint8_t> pcm;  // room for the most a piece gives: synthesis never allocates
  bool done = false;
};

// Synthesises one piece into its PCM bytes.
void Synthesise(Piece& p) {
  mad_synth synth;
  if (p.chained) {
    synth = p.start;
  } else {
    mad_synth_init(&synth);
  }
  size_t samples = 0;
  for (size_t i = p.primers; i < p.count; ++i) samples += 32 * Slots(p.frames[i].header);
  p.pcm.resize(samples * 4);
  uint8_t* out = p.pcm.data();
  for (size_t i = 0; i < p.count; ++i) {
    mad_synth_frame(&synth, &p.frames[i]);
    if (i < p.primers) continue;
    AppendPcm(synth.pcm, out);
    out += static_cast<size_t>(synth.pcm.length) * 4;
  }
  p.end = synth;
  mad_synth_finish(&synth);
}

// Pieces in flight in the order of the data, the worker threads that
// synthesise them, and a thread that writes the finished ones in order (the
// system's copying into its file cache off the decoding thread). Without
// threads, all of it happens on the calling thread.
class Pipeline {
 public:
  Pipeline(unsigned threads, const std::function<bool(const uint8_t*, size_t)>& write)
      : m_write(write) {
    const size_t pieces = 2 * static_cast<size_t>(threads) + 2;
    for (size_t i = 0; i < pieces; ++i) m_free.push_back(std::make_unique<Piece>());
    try {
      for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this] { Work(); });
      if (!m_workers.empty())
        m_writer = std::thread([this] {
          while (WriteFinished(true)) {
          }
        });
    } catch (const std::system_error&) {
      // Fewer threads: the calling thread does what is left.
    }
  }

  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_done.notify_all();
    for (std::thread& t : m_workers) t.join();
    if (m_writer.joinable()) m_writer.join();
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  bool ok() const { return m_ok; }

  // A piece to fill; waits for a written one when none is free.
  std::unique_ptr<Piece> Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_free.empty()) WaitForWrites(lock);
    std::unique_ptr<Piece> p = std::move(m_free.back());
    m_free.pop_back();
    p->count = p->primers = 0;
    p->chained = p->done = false;
    return p;
  }

  // Hands a filled piece on to be synthesised and written.
  void Submit(std::unique_ptr<Piece> p) {
    Piece* raw = p.get();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (raw->chained) {
      // Its start is the last piece's end: everything before it is written first.
      while (!m_flight.empty()) WaitForWrites(lock);
      raw->start = m_lastEnd;
    }
    m_flight.push_back(std::move(p));
    if (m_workers.empty()) {
      lock.unlock();
      Synthesise(*raw);
      lock.lock();
      raw->done = true;
    } else {
      m_queue.push_back(raw);
      m_wake.notify_one();
    }
    if (!m_writer.joinable()) {
      lock.unlock();
      WriteFinished(false);
    }
  }

  // Waits until every piece in flight is written.
  void Drain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_flight.empty()) WaitForWrites(lock);
  }

 private:
  // Until the writer has written a piece; or, without a writer, writes the
  // head of the line once it is finished.
  void WaitForWrites(std::unique_lock<std::mutex>& lock) {
    if (m_writer.joinable()) {
      m_written.wait(lock);
      return;
    }
    lock.unlock();
    WriteFinished(true);
    lock.lock();
  }

  // Writes the finished pieces at the head of the line; with `wait`, first
  // waits for the head to be finished. False once the pipeline stops.
  bool WriteFinished(bool wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto headDone = [&] { return !m_flight.empty() && m_flight.front()->done; };
    if (wait) m_done.wait(lock, [&] { return m_stop || headDone(); });
    while (!m_stop && headDone()) {
      // The head stays in the line while it is written: an empty line means
      // everything is in the file.
      Piece* head = m_flight.front().get();
      lock.unlock();
      if (m_ok && !head->pcm.empty() && !m_write(head->pcm.data(), head->pcm.size())) m_ok = false;
      lock.lock();
      m_lastEnd = head->end;
      m_free.push_back(std::move(m_flight.front()));
      m_flight.pop_front();
      m_written.notify_all();
    }
    return !m_stop;
  }

  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      if (m_queue.empty()) return;
      Piece* p = m_queue.front();
      m_queue.pop_front();
      lock.unlock();
      Synthesise(*p);
      lock.lock();
      p->done = true;
      m_done.notify_all();
    }
  }

  const std::function<bool(const uint8_t*, size_t)>& m_write;
  std::atomic<bool> m_ok{true};
  // Guarded by m_mutex: the pieces to fill, those in flight in the order of
  // the data, those no worker has taken yet, every piece's `done`, the
  // filter bank after the last piece written, and m_stop. A piece's frames
  // and samples belong to whoever holds it: the calling thread while it
  // fills it, a worker while it synthesises it, the writer while it writes it.
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done, m_written;
  std::vector<std::unique_ptr<Piece>> m_free;
  std::deque<std::unique_ptr<Piece>> m_flight;
  std::deque<Piece*> m_queue;
  mad_synth m_lastEnd{};
  bool m_stop = false;
  std::vector<std::thread> m_workers;
  std::thread m_writer;
};

// Cuts the decoded frames into pieces (see mp2convert.h).
class Cutter {
 public:
  explicit Cutter(Pipeline& pipeline) : m_pipeline(pipeline), m_piece(pipeline.Take()) {}

  void Add(const mad_frame& frame) {
    const unsigned phase = m_phase;
    const bool stereo = Channels(frame.header) == 2;
    m_phase = (m_phase + Slots(frame.header)) % kPhases;
    CopyFrame(frame, &m_piece->frames[m_piece->count++]);

    // Primers for the next piece: the frames from one that starts at phase
    // 0 on, once they fill every slot; all of two channels, unless no frame
    // so far had two (the second channel's filter bank is still empty then).
    const size_t own = m_piece->count - m_piece->primers;
    if (own >= kPieceFrames) {
      if (phase == 0) {
        m_primerStart = m_piece->count - 1;
        m_primerSlots = 0;
        m_primersStereo = true;
      }
      if (m_primerStart != kNone) {
        m_primerSlots += Slots(frame.header);
        m_primersStereo = m_primersStereo && stereo;
        m_seenStereo = m_seenStereo || stereo;  // the primers' own count too
        if (m_primerSlots >= kPhases) {
          if (m_primersStereo || !m_seenStereo) {
            Cut(m_primerStart);
            return;
          }
          m_primerStart = kNone;  // not here: wait for the next frame at phase 0
        }
      }
    }
    m_seenStereo = m_seenStereo || stereo;
    if (own >= kMaxPieceFrames) Cut(kNone);
  }

  // The last piece.
  void Finish() {
    if (m_piece->count > m_piece->primers) m_pipeline.Submit(std::move(m_piece));
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Ends the piece after the last frame; the next one is primed by the
  // frames from `primerStart` on, or chained to this one's end.
  void Cut(size_t primerStart) {
    std::unique_ptr<Piece> next = m_pipeline.Take();
    if (primerStart != kNone) {
      for (size_t i = primerStart; i < m_piece->count; ++i)
        CopyFrame(m_piece->frames[i], &next->frames[next->count++]);
      next->primers = next->count;
    } else {
      next->chained = true;
    }
    m_pipeline.Submit(std::move(m_piece));
    m_piece = std::move(next);
    m_primerStart = kNone;
  }

  Pipeline& m_pipeline;
  std::unique_ptr<Piece> m_piece;
  unsigned m_phase = 0;       // the serial filter bank's phase before the next frame
  bool m_seenStereo = false;  // a frame of two channels has been decoded
  size_t m_primerStart = kNone;
  unsigned m_primerSlots = 0;
  bool m_primersStereo = false;
};

}  // namespace

unsigned Mp2SynthesisThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? cores : 0;
}

bool DecodeMp2Stream(const uint8_t* data, uint32_t length, unsigned threads,
                     const std::function<bool(const uint8_t*, size_t)>& write) {
  try {
    auto reader = std::make_unique<Mp2Reader>();
    Pipeline pipeline(threads, write);
    Cutter cutter(pipeline);
    auto add = [&] { cutter.Add(reader->Frame()); };
    for (uint32_t pos = 0; data && pos < length && pipeline.ok(); pos += kMp2ChunkBytes)
      reader->Feed(data + pos, std::min(kMp2ChunkBytes, length - pos), add);
    if (pipeline.ok()) reader->Flush(add);
    cutter.Finish();
    pipeline.Drain();
    return pipeline.ok();
  } catch (const std::bad_alloc&) {
    return false;
  }
}
