// SPDX-License-Identifier: GPL-3.0-or-later
// TAsciiIniFile: the settings file's text format (VARNO.INI), read whole and written whole.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Conversions.h"

// The settings file cannot be read ("Cannot open ini-file.") or written back.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store of one settings file. Every handler that touches the file opens its own store,
// reads or writes a few keys, writes back and closes; the file is never held open.
// Section and key names are compared without regard to ASCII letter case.
//
// Reading, line by line (a line ends at LF; a CR just before it, or at the very end of the
// file, is part of the line end):
//  - an empty line is skipped; a line starting with ";", "#" or "%" is a comment and skipped;
//  - a line starting with "[" opens a section named by the text up to the first "]" (or to
//    the end of the line), blanks included; a name already present (any case) continues that
//    section; "[]" is a section with an empty name like any other and is written as "[]";
//  - any other line is a key line: the key before the first "=", the value after it, each
//    without blanks (spaces) at both ends; no "=" means an empty value. Duplicates are kept
//    in order, lookups find the first. Lines are read whole, however long.
//  - key lines before the first header are kept in a leading block with no header: no lookup
//    reaches them, and the write-back puts them back in front of the first header. Dropping
//    them would lose whatever another tool or a hand edit put there; giving them a "[]"
//    header would change the file and mix them with a real "[]" section.
// Writing back always produces the whole file in one form: CRLF line ends; per section
// "[" name "]" and an empty line, then key=value lines in the section's order, then an empty
// line. A key that a comment or header would swallow on the next read (it starts with ";",
// "#", "%" or "[") is written with one leading blank, which the next read removes again.
class TAsciiIniFile {
 public:
  // Reads the file into memory. A missing file gives an empty store and creates nothing;
  // an existing file that cannot be read (no permission, a directory, not a plain file, a
  // read error) throws EInOutError("Cannot open ini-file."). Anything but a regular file is
  // never opened. Whether the file may be trusted (DistrustOf, FileTrust.h) is judged here too.
  explicit TAsciiIniFile(std::string fileName);

  // A store holding text as if it had been read from fileName (the file is not touched),
  // trusted unless distrust says why not.
  static TAsciiIniFile FromText(std::string fileName, std::string_view text,
                                std::optional<std::string> distrust = std::nullopt);

  // Why the file read may not be trusted with keys that run a program (another user could
  // have written it), or nothing when it may.
  const std::optional<std::string>& Distrust() const { return distrust_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  // Every key of the section with its value, in the file's order (the first of repeated keys
  // only, as ReadString sees them); empty for a missing section.
  std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;
  // The stored text converted by TryStrToInt; the default if the key is missing or the
  // text is not an integer.
  std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t defaultValue) const;
  // "True"/"False" in any letter case; anything else gives the default.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Sets the first matching key in place (keeping its position and letter case), or appends
  // the key to its section, or appends a new section. Marks the store changed.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // Removes every line of the key from its section; marks the store changed when there was one.
  void DeleteKey(const std::string& section, const std::string& key);

  // If changed: rewrites the whole file and clears the mark. The new text goes into a
  // temporary file in the file's directory, is flushed to disk and renamed over the old file,
  // so a failure at any point leaves the previous file intact; temporary files that an earlier,
  // interrupted write-back left there are removed afterwards. Where no temporary file can be
  // made (a directory this process may not write), an existing file is written in place and
  // flushed; the old text stays if the file cannot be opened for writing. An existing file
  // that this process may not write is never replaced. The old file's permissions are kept; a
  // symbolic link is followed (even to a target not yet there) and its target rewritten.
  // A symbolic link that belongs to another user (not root) is never followed: the write-back
  // then fails, and the file it names stays as it is.
  // Missing folders on the way to a new file are made, readable by their owner only (the
  // user's config folder on the first write).
  // Throws EInOutError naming the file and the reason; the store then stays changed.
  void UpdateFile();
  // Writes back, then frees the store. A store destroyed without Close writes nothing.
  void Close();

  // The whole file as the write-back produces it.
  std::string Render() const;

  bool Modified() const { return changed_; }
  const std::string& FileName() const { return fileName_; }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    bool hasHeader = true;  // false only for the leading block of key lines before any header
    std::vector<Entry> entries;
  };

  struct FromTextTag {};
  TAsciiIniFile(FromTextTag, std::string fileName, std::string_view text);

  void parse(std::string_view text);
  Section* findSection(const std::string& section);
  const Section* findSection(const std::string& section) const;
  const Entry* find(const std::string& section, const std::string& key) const;

  Section& addSection(std::string name);

  std::string fileName_;
  std::vector<Section> sections_;
  // Sections with a header by lower-case name, so a file of many sections reads in linear time.
  std::unordered_map<std::string, std::size_t> sectionIndex_;
  bool changed_ = false;
  std::optional<std::string> distrust_;
};
