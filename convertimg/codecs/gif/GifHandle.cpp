/*
 * Lets smart pointers close or free giflib's handles, dropping any error, while closeGifWrite
 * releases its pointer first so that the handle is closed just once.
 */
#include "convertimg/codecs/gif/GifHandle.h"

namespace convertimg::detail {

void GifReadCloser::operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
}

void GifWriteCloser::operator()(GifFileType* gif) const {
    EGifCloseFile(gif, nullptr);
}

void GifMapFree::operator()(ColorMapObject* map) const {
    GifFreeMapObject(map);
}

int closeGifWrite(GifWritePtr gif) {
    int code = 0;
    return EGifCloseFile(gif.release(), &code) == GIF_ERROR ? code : 0;
}

}  // namespace convertimg::detail
