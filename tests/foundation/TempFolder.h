// A fresh folder under the system temporary folder, removed with its
// contents at the end of the test; optionally used as the application folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/UFileSys.h"

// Owns one directory made by mkdtemp and removes it in its destructor; copying is deleted so that
// only one object ever removes a given folder.
class CTempFolder {
 public:
  explicit CTempFolder(bool asAppFolder = false) : mAsApp(asAppFolder) {
    std::string templ = (std::filesystem::temp_directory_path() / "fnd-XXXXXX").string();
    // mkdtemp fills in the six X characters inside templ's own buffer; on failure the test is
    // marked failed, but construction goes on and the unchanged template becomes the path.
    if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    mPath = templ;
    if (mAsApp) UFileSys::SetAppFolderForTesting(mPath.c_str());
  }
  ~CTempFolder() {
    if (mAsApp) UFileSys::SetAppFolderForTesting(nullptr);
    std::error_code ec;
    // Owner permissions are added back first so that a test which made the folder read-only or
    // unsearchable cannot stop remove_all; both calls report into ec, so the destructor never
    // throws.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(mPath, ec);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream truncates any existing file; if it cannot open, nothing is written and
    // no error is reported.
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string mPath;
  bool mAsApp;
};
