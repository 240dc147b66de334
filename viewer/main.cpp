// The viewer's process entry.
#include "viewer/app/DocumentMain.h"

int main(int argc, char** argv) { return ViewerMain(argc, argv); }
