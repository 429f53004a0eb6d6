#include "app/resources/UAppIcon.h"

#include <QString>

QIcon QuilloryIcon() {
    // Every size is its own drawing, so small sizes stay sharp instead of being scaled down.
    static const int Sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
    QIcon icon;
    for (const int size : Sizes)
        icon.addFile(QString(":/quillory/hicolor/%1x%1/apps/quillory.png").arg(size),
                     QSize(size, size));
    return icon;
}
