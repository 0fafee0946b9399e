#pragma once

// Makes the toolkit convert file names by the name rule of NameText.h, the
// rule the archive layer follows for every path. Called once at start,
// before the toolkit meets a file name.
void InstallFileNameConversion();
