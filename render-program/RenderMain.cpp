#include "render-program/FilmRenderer.h"

int main(int argc, char** argv) {
    return RunRender(argc, argv);
}
