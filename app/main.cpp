#include "app/UQuillory.h"

int main(int argc, char** argv) {
    return TQuillory::GetInstance().Run(argc, argv);
}
