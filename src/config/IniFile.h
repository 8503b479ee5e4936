// INI files as the installed base writes them: GBK text, "[SECTION]" lines,
// "KEY=value" lines; sections and keys matched without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelo {

class IniFile {
 public:
  // A missing or unreadable file reads as empty.
  static IniFile Load(const std::filesystem::path& path);
  // Writes the whole file (GBK) through a temporary beside it; readable by
  // the owner only when ownerOnly is set. Throws std::runtime_error on failure.
  void Save(const std::filesystem::path& path, bool ownerOnly) const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  bool HasSection(const std::string& section) const;
  void EraseSection(const std::string& section);

 private:
  struct Entry {
    std::string key;  // empty for a line kept as it was (comment, blank)
    std::string value;
    std::string raw;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* Find(const std::string& section);
  const Section* Find(const std::string& section) const;

  std::vector<Entry> preamble_;
  std::vector<Section> sections_;
};

enum class IniMode { Read, Write };

// The settings file bin/FormLayout.ini.
std::filesystem::path FormLayoutPath();

// Reads or writes one key of the settings file, section and key upper-cased.
// Read: true and the trimmed value when the key exists, else false with
// text unchanged; a section holding "!@#DelFlag" = "!@#123" is erased and
// reads as absent. Write: stores text; true. The file and its folder are
// kept readable by the owner only, since the file holds the database password.
// Any thread may call it; calls are serialised within the process.
bool IniValue(const std::string& section, const std::string& key, std::string& text, IniMode mode,
              const std::filesystem::path& file = FormLayoutPath());

}  // namespace tavelo
