/*
 * Links a vertex and a fragment shader, uploads a fixed mesh and draws it into a texture's
 * framebuffer. The mesh's layout is recorded once in a vertex array, so drawing only has to bind
 * that. Apart from the destructor, the methods call OpenGL directly and need the context current
 * on their thread. Uniforms set through setVectors stay in the program and apply to later draws.
 */
#include "platform/gpu/GpuProgram.h"

#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/gpu/OpenGl.h"

namespace sollerin {
namespace {

// A shader that does not compile makes the link fail, which is where it is noticed.
void attach(GLuint program, GLenum stage, const QByteArray& source)
{
    const char* texts[] = {"#version 330 core\n", source.constData()};
    const GLuint shader = glCreateShader(stage);
    // With null lengths, both strings are read up to their closing zero.
    glShaderSource(shader, std::size(texts), texts, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // The shader is only marked for deletion while attached, and goes away with the program.
    glDeleteShader(shader);
}

} // namespace

std::unique_ptr<GpuProgram> GpuProgram::create(const Description& description)
{
    std::unique_ptr<GpuProgram> made(new GpuProgram);
    made->program_ = glCreateProgram();
    attach(made->program_, GL_VERTEX_SHADER, description.vertexShader);
    attach(made->program_, GL_FRAGMENT_SHADER, description.fragmentShader);
    glLinkProgram(made->program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(made->program_, GL_LINK_STATUS, &linked);

    glGenVertexArrays(1, &made->vertexArray_);
    // Bound before the buffers, so that it records the attribute and the index buffer that follow.
    glBindVertexArray(made->vertexArray_);
    glGenBuffers(made->buffers_.size(), made->buffers_.data());
    glBindBuffer(GL_ARRAY_BUFFER, made->buffers_[0]);
    glBufferData(GL_ARRAY_BUFFER, description.points.size_bytes(), description.points.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, made->buffers_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, description.triangles.size_bytes(), description.triangles.data(),
                 GL_STATIC_DRAW);
    // Two triangles give six indices.
    made->indexCount_ = description.triangles.size() * 3;
    // The error check comes first, so that a failed link leaves no errors behind for the next
    // caller. On failure the destructor releases what was made.
    return glSucceeded() && linked ? std::move(made) : nullptr;
}

GpuProgram::~GpuProgram()
{
    // Copies the names, because the object is gone by the time the work runs.
    Gpu::shared()->post([program = program_, vertexArray = vertexArray_, buffers = buffers_] {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(buffers.size(), buffers.data());
    });
}

void GpuProgram::setVectors(const char* uniform, std::span<const Vector> vectors)
{
    glUseProgram(program_);
    // Needs at least one vector, as front is undefined on an empty span. A uniform name that the
    // program lacks gives location -1, which OpenGL ignores.
    glUniform4fv(glGetUniformLocation(program_, uniform), vectors.size(), vectors.front().data());
}

bool GpuProgram::draw(GpuTexture& target, std::initializer_list<Picture> pictures)
{
    glUseProgram(program_);
    for (int unit = 0; const auto& picture : pictures) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, picture.texture.texture_);
        // The sampler gets the unit that its texture was just bound to: 0 for the first picture, 1
        // for the second.
        glUniform1i(glGetUniformLocation(program_, picture.sampler), unit++);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer_);
    glViewport(0, 0, target.size().width(), target.size().height());
    glBindVertexArray(vertexArray_);
    // The index type has to match the element type of Triangle.
    glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr);
    return glSucceeded();
}

} // namespace sollerin
