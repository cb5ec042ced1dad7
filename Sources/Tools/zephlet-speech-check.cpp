// Loads a speech model in a process of its own and says whether it loads.
// The recogniser's library ends the whole process on a model whose files
// are there but damaged; the program asks this small one first about every
// model folder a user put in place, so that a bad folder costs a refusal,
// not the program.
// Usage: zephlet-speech-check ACOUSTIC_FOLDER LANGUAGE_MODEL DICTIONARY
// Exit status: 0 the model loads; anything else it does not.
#include <pocketsphinx.h>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", argv[1], "-lm", argv[2], "-dict", argv[3],
                                   "-logfn", "/dev/null", nullptr);
    if (!config) return 1;
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return 1;
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
    return 0;
}
