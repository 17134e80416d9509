#version 410 core
// field_stab.frag.glsl: recursive temporal filter over all four channels of the mask field.
// in  uv         0..1 over the analysis field, y up
// out fragColor  the stabilised field (same layout as curTex)
// Each channel moves towards the new frame by at least amin, and takes over changes of 0.35 or more at once.
uniform sampler2D curTex;   // blurred raw field of this frame
uniform sampler2D prevTex;  // stabilised field of the previous frame
uniform float amin;         // minimum blend towards the new frame, time-corrected
uniform float warm;         // 0 while the history is not yet valid: output the new frame unfiltered

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(curTex, uv);
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    // A selection, not a blend, so that whatever a fresh history holds never reaches the output.
    fragColor = warm > 0.5 ? mix(p, c, a) : c;
}
