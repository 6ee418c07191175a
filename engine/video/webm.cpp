#include "engine/video/webm.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace stage::webm {

namespace {

constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// Element ids, marker bits included.
enum : std::uint32_t {
  kEbml = 0x1A45DFA3,
  kDocType = 0x4282,
  kSegment = 0x18538067,
  kSeekHead = 0x114D9B74,
  kInfo = 0x1549A966,
  kTimecodeScale = 0x2AD7B1,
  kTracks = 0x1654AE6B,
  kTrackEntry = 0xAE,
  kTrackNumber = 0xD7,
  kTrackType = 0x83,
  kCodecId = 0x86,
  kDefaultDuration = 0x23E383,
  kVideo = 0xE0,
  kPixelWidth = 0xB0,
  kPixelHeight = 0xBA,
  kContentEncodings = 0x6D80,
  kCluster = 0x1F43B675,
  kTimecode = 0xE7,
  kSimpleBlock = 0xA3,
  kBlockGroup = 0xA0,
  kBlock = 0xA1,
  kCues = 0x1C53BB6B,
  kTags = 0x1254C367,
  kChapters = 0x1043A770,
  kAttachments = 0x1941A469,
};

bool segmentLevel(std::uint32_t id) {
  switch (id) {
    case kCluster: case kCues: case kTags: case kChapters: case kAttachments: case kInfo: case kTracks:
    case kSeekHead: return true;
    default: return false;
  }
}

struct Element {
  std::uint32_t id = 0;
  std::size_t body = 0;  // offset of its body
  std::size_t end = 0;   // offset past it (the end of the parent for an unknown size)
  bool unknownSize = false;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The element at pos within [pos, limit); false when it does not fit.
  bool element(std::size_t pos, std::size_t limit, Element& e) const {
    std::uint64_t id = 0, size = 0;
    int idLength = 0, sizeLength = 0;
    if (!vint(pos, limit, id, idLength, true) || idLength > 4) return false;
    if (!vint(pos + static_cast<std::size_t>(idLength), limit, size, sizeLength, false)) return false;
    e.id = static_cast<std::uint32_t>(id);
    e.body = pos + static_cast<std::size_t>(idLength + sizeLength);
    e.unknownSize = size == kUnknownSize;
    if (e.unknownSize) {
      e.end = limit;
    } else {
      if (size > limit - e.body) return false;
      e.end = e.body + static_cast<std::size_t>(size);
    }
    return true;
  }

  // A variable-length number at pos; with keepMarker the length marker stays in (element ids).
  // A size of all ones is kUnknownSize.
  bool vint(std::size_t pos, std::size_t limit, std::uint64_t& value, int& length, bool keepMarker) const {
    if (pos >= limit) return false;
    const std::uint8_t first = data_[pos];
    if (first == 0) return false;
    length = 1;
    while (!(first & (0x80 >> (length - 1)))) ++length;
    if (static_cast<std::size_t>(length) > limit - pos) return false;
    const std::uint8_t marker = static_cast<std::uint8_t>(0x80 >> (length - 1));
    value = keepMarker ? first : static_cast<std::uint64_t>(first & (marker - 1));
    bool allOnes = (first & (marker - 1)) == marker - 1;
    for (int i = 1; i < length; ++i) {
      const std::uint8_t b = data_[pos + static_cast<std::size_t>(i)];
      value = (value << 8) | b;
      allOnes = allOnes && b == 0xFF;
    }
    if (!keepMarker && allOnes) value = kUnknownSize;
    return true;
  }

  std::uint64_t uint(const Element& e) const {
    std::uint64_t v = 0;
    for (std::size_t i = e.body; i < e.end && i < e.body + 8; ++i) v = (v << 8) | data_[i];
    return v;
  }
  std::string string(const Element& e) const {
    std::string s(reinterpret_cast<const char*>(data_ + e.body), e.end - e.body);
    if (const std::size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

struct Track {
  std::uint64_t number = 0, type = 0, defaultDuration = 0;
  std::string codec;
  std::uint64_t width = 0, height = 0;
  bool encoded = false;
};

bool readTrack(const Reader& r, const Element& entry, Track& t) {
  Element e;
  for (std::size_t pos = entry.body; pos < entry.end; pos = e.end) {
    if (!r.element(pos, entry.end, e) || e.unknownSize) return false;
    switch (e.id) {
      case kTrackNumber: t.number = r.uint(e); break;
      case kTrackType: t.type = r.uint(e); break;
      case kCodecId: t.codec = r.string(e); break;
      case kDefaultDuration: t.defaultDuration = r.uint(e); break;
      case kContentEncodings: t.encoded = true; break;
      case kVideo: {
        Element v;
        for (std::size_t p = e.body; p < e.end; p = v.end) {
          if (!r.element(p, e.end, v) || v.unknownSize) return false;
          if (v.id == kPixelWidth) t.width = r.uint(v);
          if (v.id == kPixelHeight) t.height = r.uint(v);
        }
        break;
      }
      default: break;
    }
  }
  return true;
}

}  // namespace

bool readVideo(const std::uint8_t* data, std::size_t size, Video& out, std::string& error) {
  out = {};
  const Reader r(data, size);
  Element e;
  if (!r.element(0, size, e) || e.id != kEbml || e.unknownSize) {
    error = "not a WebM file";
    return false;
  }
  std::string docType;
  for (std::size_t pos = e.body; pos < e.end;) {
    Element c;
    if (!r.element(pos, e.end, c) || c.unknownSize) break;
    if (c.id == kDocType) docType = r.string(c);
    pos = c.end;
  }
  if (docType != "webm" && docType != "matroska") {
    error = "not a WebM file (document type '" + docType.substr(0, 20) + "')";
    return false;
  }
  // The segment, past anything else at the top level.
  Element segment;
  std::size_t pos = e.end;
  for (;;) {
    if (!r.element(pos, size, segment)) {
      error = "no segment";
      return false;
    }
    if (segment.id == kSegment) break;
    if (segment.unknownSize) {
      error = "no segment";
      return false;
    }
    pos = segment.end;
  }

  std::uint64_t timecodeScale = 1000000;  // nanoseconds per tick
  Track video;
  bool haveTracks = false;
  bool haveFirst = false;
  double first = 0;
  for (pos = segment.body; pos < segment.end;) {
    Element s;
    if (!r.element(pos, segment.end, s)) break;  // a cut file keeps the frames before the cut
    if (s.id == kInfo || s.id == kTracks) {
      if (s.unknownSize) break;
      Element c;
      for (std::size_t p = s.body; p < s.end; p = c.end) {
        if (!r.element(p, s.end, c) || c.unknownSize) break;
        if (s.id == kInfo && c.id == kTimecodeScale) timecodeScale = r.uint(c);
        if (s.id == kTracks && c.id == kTrackEntry && video.type != 1) {
          Track t;
          if (readTrack(r, c, t) && t.type == 1) video = t;
        }
      }
      if (s.id == kTracks) haveTracks = true;
    } else if (s.id == kCluster) {
      if (!haveTracks) {
        error = "frames before the track list";
        return false;
      }
      if (video.type != 1) break;
      std::uint64_t clusterTime = 0;
      Element c;
      std::size_t p = s.body;
      for (; p < s.end; p = c.end) {
        if (!r.element(p, s.end, c)) break;
        if (s.unknownSize && segmentLevel(c.id)) break;  // the next cluster (or else) begins
        if (c.unknownSize) {
          p = s.end;
          break;
        }
        if (c.id == kTimecode) {
          clusterTime = r.uint(c);
          continue;
        }
        Element block = c;
        if (c.id == kBlockGroup) {
          bool found = false;
          Element b;
          for (std::size_t q = c.body; q < c.end; q = b.end) {
            if (!r.element(q, c.end, b) || b.unknownSize) break;
            if (b.id == kBlock) {
              block = b;
              found = true;
              break;
            }
          }
          if (!found) continue;
        } else if (c.id != kSimpleBlock) {
          continue;
        }
        // Track number, a signed 16-bit time from the cluster's, flags, the frame.
        std::uint64_t track = 0;
        int length = 0;
        if (!r.vint(block.body, block.end, track, length, false) || block.end - block.body < static_cast<std::size_t>(length) + 3)
          continue;
        if (track != video.number) continue;
        const std::size_t head = block.body + static_cast<std::size_t>(length);
        const auto relative = static_cast<std::int16_t>((data[head] << 8) | data[head + 1]);
        const std::uint8_t flags = data[head + 2];
        if (flags & 0x06) {
          error = "laced video blocks";
          return false;
        }
        const std::size_t frameAt = head + 3;
        if (frameAt >= block.end) continue;
        const double ticks = static_cast<double>(clusterTime) + relative;
        const double seconds = ticks * static_cast<double>(timecodeScale) / 1e9;
        if (!haveFirst) {
          first = seconds;
          haveFirst = true;
        }
        out.frames.push_back({frameAt, block.end - frameAt, seconds - first});
      }
      pos = s.unknownSize ? p : s.end;
      continue;
    } else if (s.unknownSize) {
      break;
    }
    pos = s.end;
  }
  if (video.type != 1) {
    error = "no video track";
    return false;
  }
  if (video.encoded) {
    error = "encoded video blocks";
    return false;
  }
  if (out.frames.empty()) {
    error = "no video frames";
    return false;
  }
  constexpr std::uint64_t kMaxPixels = 1u << 16;
  if (video.width == 0 || video.height == 0 || video.width >= kMaxPixels || video.height >= kMaxPixels) {
    error = "no video size";
    return false;
  }
  out.codec = video.codec;
  out.width = static_cast<int>(video.width);
  out.height = static_cast<int>(video.height);
  if (video.defaultDuration > 0) {
    out.frameDuration = static_cast<double>(video.defaultDuration) / 1e9;
  } else if (out.frames.size() > 1 && out.frames.back().pts > 0) {
    out.frameDuration = out.frames.back().pts / static_cast<double>(out.frames.size() - 1);
  }
  if (!std::isfinite(out.frameDuration)) out.frameDuration = 0;
  return true;
}

}  // namespace stage::webm
