// Files as a crash, a full disk or a careless edit can leave them: bytes of no text
// encoding, with or without NULs and line ends, up to a size far beyond any real data file;
// and the memory peak that reading them costs.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace replivo::testing {

// Which bytes the noise may hold.
enum class Noise {
  Binary,       // every byte value, NULs and line ends included
  OneLongLine,  // every byte value but NUL, CR and LF: one line without a line end
};

// The same bytes at every run for the same seed (xorshift64*, eight bytes a step); piece by
// piece, so that a 100 MB file never sits in memory whole.
class NoiseBytes {
 public:
  NoiseBytes(Noise kind, unsigned seed) : kind_(kind), state_(0x9E3779B97F4A7C15ull * (seed + 1u)) {}
  std::string Next(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      std::uint64_t word = state_ * 0x2545F4914F6CDD1Dull;
      for (std::size_t i = at; i < at + 8 && i < size; ++i, word >>= 8) {
        auto value = static_cast<unsigned char>(word);
        if (kind_ == Noise::OneLongLine && (value == 0 || value == '\r' || value == '\n')) value = 0xFF;
        bytes[i] = static_cast<char>(value);
      }
    }
    return bytes;
  }

 private:
  Noise kind_;
  std::uint64_t state_;
};

// Writes the prefix, size bytes of noise, then the suffix.
inline void WriteNoiseFile(const std::string& path, std::string_view prefix, Noise kind, unsigned seed,
                           std::size_t size, std::string_view suffix = {}) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  NoiseBytes noise(kind, seed);
  for (std::size_t left = size; left > 0;) {
    const std::size_t piece = left < (1u << 20) ? left : (1u << 20);
    const std::string bytes = noise.Next(piece);
    out.write(bytes.data(), static_cast<std::streamsize>(piece));
    left -= piece;
  }
  out.write(suffix.data(), static_cast<std::streamsize>(suffix.size()));
}

// True when text is exactly the noise that WriteNoiseFile wrote after its prefix.
inline bool IsNoise(std::string_view text, Noise kind, unsigned seed) {
  NoiseBytes noise(kind, seed);
  for (std::size_t at = 0; at < text.size(); at += 1u << 20) {
    const std::string_view piece = text.substr(at, 1u << 20);
    if (noise.Next(piece.size()) != piece) return false;
  }
  return true;
}

// True when the file holds the prefix, size bytes of the noise that WriteNoiseFile wrote,
// and the suffix, and nothing else; read piece by piece.
inline bool HoldsNoise(const std::string& path, std::string_view prefix, Noise kind, unsigned seed, std::size_t size,
                       std::string_view suffix = {}) {
  std::ifstream in(path, std::ios::binary);
  auto next = [&in](std::size_t count) {
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  };
  if (next(prefix.size()) != prefix) return false;
  NoiseBytes noise(kind, seed);
  for (std::size_t left = size; left > 0;) {
    const std::size_t piece = left < (1u << 20) ? left : (1u << 20);
    if (next(piece) != noise.Next(piece)) return false;
    left -= piece;
  }
  return next(suffix.size()) == suffix && in.peek() == std::ifstream::traits_type::eof();
}

// The highest resident memory of this process since the object was made, above what it
// held then. Linux keeps the peak per process; writing 5 to clear_refs sets it back to
// the current size.
class MemoryPeak {
 public:
  MemoryPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    startKb_ = StatusKb("VmRSS:");
    reset_ = StatusKb("VmHWM:") <= startKb_ + 1024;
  }
  // False when the system did not let the peak be set back: the growth then says nothing.
  bool Measures() const { return reset_; }
  std::int64_t GrowthBytes() const { return (StatusKb("VmHWM:") - startKb_) * 1024; }
  // A bound on the growth, as this build can keep it: a sanitizer's allocator pads every
  // block and holds freed ones back for a while, which about doubles a large peak.
  static std::int64_t Allowance(std::int64_t bytes) {
#ifdef REPLIVO_SANITIZED
    return 2 * bytes;
#else
    return bytes;
#endif
  }

 private:
  static std::int64_t StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
      if (word == field) {
        std::int64_t kb = 0;
        status >> kb;
        return kb;
      }
    }
    return 0;
  }
  std::int64_t startKb_ = 0;
  bool reset_ = false;
};

}  // namespace replivo::testing
