// The two entry points of Flite's RMS voice library, both doing nothing.

struct cst_voice;

extern "C" {

__attribute__((visibility("default"))) cst_voice* register_cmu_us_rms(const char*)
{
    return nullptr;
}

__attribute__((visibility("default"))) void unregister_cmu_us_rms(cst_voice*) {}

} // extern "C"
