#pragma once
// This program's version as the about box shows it and the update check
// sends it.

inline constexpr char ProgramVersion[] = "2.6";
inline constexpr char ProgramMajor[] = "2";
inline constexpr char ProgramMinor[] = "6";
inline constexpr char ProgramRelease[] = "2";
inline constexpr char ProgramBuild[] = "220411";
inline constexpr char ProgramFullVersion[] = "2.6.2.220411";
