// The viewer program: the application object's whole run, the window included. `quillory`
// starts it for every run that shows the window.
#include "app/UQuillory.h"

int main(int argc, char** argv) {
    return TQuillory::GetInstance().Run(argc, argv);
}
