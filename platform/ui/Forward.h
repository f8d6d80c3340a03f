/*
 * Declares the kit's classes, so a header can name them without their definitions.
 */
#pragma once

namespace sollerin::ui {

class Alert;
class Button;
class CheckBox;
class ImageView;
class Label;
class PopUp;
class Segmented;
class Slider;
class TextField;
class TextView;
class View;
class Window;

} // namespace sollerin::ui
