// Arbitrary bytes read as the settings file. Loading never fails on the contents; every
// read of the program's keys answers or refuses with a SettingsError; and what was loaded,
// saved and loaded again holds the same sections, keys and values. A storage folder text
// written into it comes back as the reader trims it, or is refused whole when the file
// cannot hold it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzFiles.h"
#include "storage/SettingsStore.h"

using replivo::fuzz::Check;

namespace {

constexpr const char* kSection = "Replivo";
constexpr const char* kKeys[] = {
    "FormVersion",  "ShowCmd",     "Flags",        "PixelsPerInch",       "MinMaxPos",    "NormPos",
    "cbMini_Checked", "LOG_Visible", "cbAutoClone_Checked", "cbCO_Checked", "cbSA_Checked", "StorageDir_Text",
    "queue_size",   "clone_count", "clone_size"};

// What a typed read of the key gives: the value, or the refusal's text.
std::variant<std::int64_t, std::string> IntegerOf(const replivo::SettingsStore& store, const char* key) {
  try {
    return store.ReadInteger(kSection, key, -1);
  } catch (const replivo::SettingsError& refused) {
    return std::string(refused.what());
  }
}

void CheckSameReads(const replivo::SettingsStore& a, const replivo::SettingsStore& b) {
  for (const char* key : kKeys) {
    Check(a.ReadText(kSection, key) == b.ReadText(kSection, key), "a text reads differently after a save");
    Check(a.ReadFlag(kSection, key) == b.ReadFlag(kSection, key), "a flag reads differently after a save");
    Check(IntegerOf(a, key) == IntegerOf(b, key), "an integer reads differently after a save");
  }
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const replivo::fuzz::ScratchFolder scratch;
  static const std::string file = scratch / "settings.dat";

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    Check(out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fclose(out) == 0,
          "cannot write the input file");
  }
  replivo::SettingsStore loaded = replivo::SettingsStore::Load(file);
  const std::string written = loaded.Text();
  Check(loaded.Save(), "the store was not saved");
  const replivo::SettingsStore reloaded = replivo::SettingsStore::Load(file);
  Check(reloaded.Text() == written, "saved and loaded again, the settings changed");
  CheckSameReads(loaded, reloaded);

  // The last line of the input as a storage folder text written by the program.
  const std::string_view value = text.substr(text.find_last_of("\r\n") == std::string_view::npos
                                                 ? 0
                                                 : text.find_last_of("\r\n") + 1);
  const bool holdsNul = value.find('\0') != std::string_view::npos;
  try {
    loaded.WriteText(kSection, "StorageDir_Text", value);
    Check(!holdsNul, "a value with a NUL was taken");
  } catch (const replivo::SettingsError&) {
    Check(holdsNul, "a value without line end or NUL was refused");
    Check(loaded.Text() == written, "a refused value changed the settings");
    return 0;
  }
  Check(loaded.Save(), "the store was not saved");
  const replivo::SettingsStore withValue = replivo::SettingsStore::Load(file);
  Check(withValue.ReadText(kSection, "StorageDir_Text") == std::string(Trimmed(value)),
        "the written storage folder text reads back as another text");
  Check(withValue.Text() == loaded.Text() || Trimmed(value) != value,
        "saved and loaded again after a write, the settings changed");
  return 0;
}
