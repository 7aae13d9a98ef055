#pragma once
// The folders the program works in. The process's are decided once at start-up
// (app/); a test gives folders of its own below a temporary folder.

#include <boost/filesystem/path.hpp>

struct EnvRoots {
  // Shared with the other programs of the controller (supervisor, registry).
  boost::filesystem::path vendorFolder{"/var/opt/ombrel"};
  // flash.xml and the config folder; the vendor folder while no name is given.
  boost::filesystem::path deviceFolder{"/var/opt/ombrel"};
  boost::filesystem::path card{"/media/card"};
  // Where the process makes its own temporary folders.
  boost::filesystem::path tempParent{"/tmp"};

  // The vendor, card and temporary folders below `base`, the device folder
  // named `name` below the vendor folder.
  static EnvRoots below(const boost::filesystem::path& base, const boost::filesystem::path& name);
};
