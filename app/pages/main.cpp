// Dravel: the desktop card game.
#include "pages/app.h"

int main(int argc, char** argv) { return dravel::runApplication(argc, argv); }
