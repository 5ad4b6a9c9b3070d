// SPDX-License-Identifier: GPL-3.0-or-later
// A private temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace sensors::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "varno-sensors-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary directory";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

  // Writes text to a new file beside the old one and renames it into place, as an editor
  // saving the file does, so a reader never sees half a file.
  // Overwrites the file itself: same inode, and within one clock tick often the same times.
  std::string Overwrite(std::string_view name, std::string_view text) const {
    const std::string target = File(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    return target;
  }

  std::string Write(std::string_view name, std::string_view text) const {
    const std::string target = File(name);
    const std::string staging = target + ".new";
    {
      std::ofstream out(staging, std::ios::binary | std::ios::trunc);
      out << text;
    }
    std::filesystem::rename(staging, target);
    return target;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace sensors::testing
