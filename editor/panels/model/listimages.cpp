/*
 * Supplies the model lists' icons through iconfun's image list loader.
 */
#include "editor/panels/model/listimages.h"

#include "outside/lfui/iconfun.h"

QList<QIcon> ModelListImages() { return iconfun::load_image_list(135, 16); }
