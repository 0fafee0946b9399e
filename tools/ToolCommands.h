#pragma once

// The razu-tool commands. Each takes the arguments after its name and
// answers the process's exit status (ToolCommon.h).
int CommandList(int argc, char** argv);
int CommandInfo(int argc, char** argv);
int CommandTest(int argc, char** argv);
int CommandCat(int argc, char** argv);
int CommandExtract(int argc, char** argv);
int CommandPack(int argc, char** argv);
// The book's cover as a PNG thumbnail (built with the viewer), carried out
// by razu-thumbnail.
int CommandThumbnail(int argc, char** argv);
