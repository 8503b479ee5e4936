/*
 * Parses INI text into a preamble (the lines before the first header) and an ordered list of
 * sections, keeping each line that is not a key as raw text so that Save writes comments and blank
 * lines back as they were. Load converts the file from GBK to UTF-8, and Save converts back and
 * ends every line with CRLF. IniValue is the per-key entry point for the settings file: on each
 * call it loads, possibly changes and saves the whole file while holding a process-wide mutex, and
 * it handles the section-discard marker on reads.
 */
#include "config/IniFile.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "model/SqlText.h"
#include "util/FileAccess.h"
#include "util/Paths.h"
#include "util/TextCodec.h"

namespace tavelo {

IniFile IniFile::Load(const std::filesystem::path& path) {
  IniFile ini;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ini;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::istringstream lines(GbkToUtf8(buffer.str()));
  std::string line;
  Section* current = nullptr;
  while (std::getline(lines, line)) {
    // Drops the CR of CRLF line endings so that values and headers carry no trailing '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    // A header's name is trimmed, so "[ A ]" names section "A"; a repeated header starts a second
    // section, but Find only ever reaches the first.
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      ini.sections_.push_back(Section{Trim(trimmed.substr(1, trimmed.size() - 2)), {}});
      current = &ini.sections_.back();
      continue;
    }
    Entry entry;
    entry.raw = line;
    auto eq = line.find('=');
    // Only ';' marks a comment; a line like "=x" gets an empty key and is therefore kept and
    // written back as a raw line.
    if (eq != std::string::npos && !trimmed.empty() && trimmed.front() != ';') {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
    }
    (current ? current->entries : ini.preamble_).push_back(std::move(entry));
  }
  return ini;
}

void IniFile::Save(const std::filesystem::path& path, bool ownerOnly) const {
  std::string text;
  auto put = [&](const std::vector<Entry>& entries) {
    // Key lines are rebuilt from the trimmed key and value, so "a = b" is saved as "a=b"; raw
    // lines are written back verbatim.
    for (const auto& e : entries) text += (e.key.empty() ? e.raw : e.key + "=" + e.value) + "\r\n";
  };
  put(preamble_);
  for (const auto& s : sections_) {
    text += "[" + s.name + "]\r\n";
    put(s.entries);
  }
  ReplaceFileContents(path, Utf8ToGbk(text), ownerOnly);
}

IniFile::Section* IniFile::Find(const std::string& section) {
  for (auto& s : sections_)
    if (EqualsNoCase(s.name, section)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::Find(const std::string& section) const {
  // The non-const Find only reads, so the cast lets the const overload share its loop.
  return const_cast<IniFile*>(this)->Find(section);
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  if (const Section* s = Find(section))
    for (const auto& e : s->entries)
      if (!e.key.empty() && EqualsNoCase(e.key, key)) return e.value;
  return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = Find(section);
  if (!s) {
    // A missing section is appended at the end of the file under the name exactly as given.
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (auto& e : s->entries) {
    if (!e.key.empty() && EqualsNoCase(e.key, key)) {
      e.value = value;
      return;
    }
  }
  // New keys go after the last key, before trailing blank lines.
  auto at = s->entries.end();
  while (at != s->entries.begin() && std::prev(at)->key.empty() && Trim(std::prev(at)->raw).empty()) --at;
  // For example, with entries [a=1, blank, blank] the new key goes in at index 1, so the blank
  // lines still close the section; raw stays empty because the key is set.
  s->entries.insert(at, Entry{key, value, {}});
}

bool IniFile::HasSection(const std::string& section) const { return Find(section) != nullptr; }

void IniFile::EraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (EqualsNoCase(it->name, section)) {
      // Removes only the first matching section; a duplicate of it would then become the one that
      // Find returns.
      sections_.erase(it);
      return;
    }
  }
}

std::filesystem::path FormLayoutPath() { return BinFolder() / "FormLayout.ini"; }

bool IniValue(const std::string& section, const std::string& key, std::string& text, IniMode mode,
              const std::filesystem::path& file) {
  const std::string s = ToUpperAscii(section);
  const std::string k = ToUpperAscii(key);
  // Each call reads and rewrites the whole file: two threads at once could
  // lose one's key.
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  // The folder is made on every call, before the load, so a first write into a new home succeeds.
  CreateOwnerOnlyFolder(file.parent_path());
  IniFile ini = IniFile::Load(file);
  // A write ignores the discard marker; it only adds or updates the key.
  if (mode == IniMode::Write) {
    ini.Set(s, k, text);
    ini.Save(file, true);
    return true;
  }
  // The marker is checked before the key, so a read from a marked section erases it, saves the
  // file and returns false with text unchanged.
  if (Trim(ini.Get(s, "!@#DelFlag").value_or("0")) == "!@#123") {
    ini.EraseSection(s);
    ini.Save(file, true);
    return false;
  }
  if (auto value = ini.Get(s, k)) {
    text = Trim(*value);
    return true;
  }
  return false;
}

}  // namespace tavelo
