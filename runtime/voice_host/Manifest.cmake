# Writes the manifest of the built helper in ROOT, and the source file RELEASE that pins it.
file(SHA256 ${ROOT}/bin/codex-voice-host program)
file(WRITE ${ROOT}/manifest.json "{
  \"buildCommit\": \"${COMMIT}\",
  \"voiceTarget\": \"${VOICE_TARGET}\",
  \"sha256\": { \"codex-resources/voice/bin/codex-voice-host\": \"${program}\" }
}
")

file(SHA256 ${ROOT}/manifest.json manifest)
file(WRITE ${RELEASE} "#include \"runtime/voice_host/Release.h\"
const char* const sollerin::voice_host::manifestDigest = \"${manifest}\";
")
