#pragma once

#include <QImage>

// The presentation screen's own two pictures, 1920 × 1080.
namespace sollerin::ScreenSlides {

// What the audience sees while nothing is presented.
QImage slate();
QImage test();

} // namespace sollerin::ScreenSlides
