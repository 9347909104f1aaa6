#include "cli/CommandLine.h"
#include "shell/Application.h"

// Without arguments the desktop application; with them, one command.
int main(int argc, char** argv) {
    return argc < 2 ? quillvoce::runApplication(argc, argv) : quillvoce::runCommand(argc, argv);
}
