// TAsciiIniFile: the settings file's text format (VARNO.INI), read whole and written whole.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A text that is not an integer: "'%s' is not a legal integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings file cannot be read ("Cannot open ini-file.") or written back.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text to integer: blanks at both ends ignored, empty gives 0, "$" hexadecimal, optional
// sign, accumulated in 32 bits with wrap-around. Throws EConvertError.
std::int32_t StrToInt(const std::string& text);
// Same, but returns false instead of throwing.
bool TryStrToInt(const std::string& text, std::int32_t& value);
// Integer to text: decimal, "-" before negative values, no "+", no leading zeros.
std::string IntToStr(std::int64_t value);

class TAsciiIniFile {
 public:
  // Reads the file into memory. A missing file gives an empty store and creates nothing;
  // an existing file that cannot be read throws EInOutError("Cannot open ini-file.").
  explicit TAsciiIniFile(std::string fileName);

  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // If changed: rewrites the whole file (through a temporary file renamed over it, so a
  // failure leaves the old file intact) and clears the mark. Throws EInOutError.
  void UpdateFile();
  // Writes back, then frees the store.
  void Close();

  // The whole file as the write-back produces it.
  std::string Render() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Entry* find(const std::string& section, const std::string& key) const;

  std::string fileName_;
  std::vector<Section> sections_;
  bool changed_ = false;
};
