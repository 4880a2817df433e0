#pragma once
// The "Export" values of config.ini: read once at start-up, written by the
// options dialog.

class TQuenbySettings {
public:
  // Whether the export dialog offers LOB fields too as sources of file names.
  static inline bool UseLobValueAsName = false;

  // Start-up: reads config.ini when it exists; otherwise the values stay.
  static void Load();
  // Writes the values into config.ini, creating folder and file when missing.
  static void Save();
};
