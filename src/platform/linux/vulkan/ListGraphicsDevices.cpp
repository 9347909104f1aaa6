// quillvoce-graphics-devices: prints this machine's Vulkan devices, one line each, in the order the
// Vulkan loader gives them, which is the order the recogniser numbers them in:
//
//   <index> TAB <kind> TAB <name>
//
// <kind> is discrete, integrated, virtual, cpu or other. Nothing is printed where there is no Vulkan
// loader or no device. A program of its own, so that a graphics driver that misbehaves while it is asked
// takes down this short-lived process and not Quillvoce.
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <vector>
#include <vulkan/vulkan.h>

namespace {

const char* kindName(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return "integrated";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return "virtual";
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return "cpu";
    default:
        return "other";
    }
}

// A driver's name on one line of the listing, whatever it holds.
void printName(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        std::putchar(static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c);
    }
    std::putchar('\n');
}

} // namespace

int main() {
    // Loaded at run time: a machine without the loader simply has no devices.
    void* loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loader == nullptr) {
        return 0;
    }
    auto getInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(::dlsym(loader, "vkGetInstanceProcAddr"));
    if (getInstanceProcAddr == nullptr) {
        return 0;
    }
    auto createInstance =
        reinterpret_cast<PFN_vkCreateInstance>(getInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    if (createInstance == nullptr) {
        return 0;
    }

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "quillvoce-graphics-devices";
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (createInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        return 0;
    }

    auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
        getInstanceProcAddr(instance, "vkEnumeratePhysicalDevices"));
    auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        getInstanceProcAddr(instance, "vkGetPhysicalDeviceProperties"));
    auto destroyInstance =
        reinterpret_cast<PFN_vkDestroyInstance>(getInstanceProcAddr(instance, "vkDestroyInstance"));
    if (enumerate != nullptr && properties != nullptr) {
        std::uint32_t count = 0;
        std::vector<VkPhysicalDevice> devices;
        // The count can change between the two calls; VK_INCOMPLETE asks again.
        VkResult result = VK_INCOMPLETE;
        while (result == VK_INCOMPLETE) {
            if (enumerate(instance, &count, nullptr) != VK_SUCCESS) {
                break;
            }
            devices.resize(count);
            result = enumerate(instance, &count, devices.data());
        }
        if (result == VK_SUCCESS) {
            for (std::uint32_t index = 0; index < count; ++index) {
                VkPhysicalDeviceProperties device{};
                properties(devices[index], &device);
                std::printf("%u\t%s\t", index, kindName(device.deviceType));
                printName(device.deviceName);
            }
        }
    }
    if (destroyInstance != nullptr) {
        destroyInstance(instance, nullptr);
    }
    return 0;
}
