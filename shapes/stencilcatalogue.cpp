/*
 * Lists the palette as eleven categories, each holding ordered pairs of shape key and label, built
 * once and shared by reference. Keys are looked up in the shapesvg dispatch when drawn. Every
 * Flowchart, General, UML, BPMN and Basic key has an entry in the two artwork tables here, except
 * "rect", which gets the fallback frame.
 */
#include "stencilcatalogue.h"

namespace {

// List order is palette order, both of the categories and of the items inside each. No key appears
// twice, but labels may: "Data" names both "parallelogram" and "bpmnData", "Switch" names both
// "switch" and "switchnet", and "Database" names both "cylinder" and "awsRds".
QList<StencilCategory> buildCategories()
{
    return {
        { "Flowchart",
            { { "rect", "Process" }, { "round", "Rounded" }, { "stadium", "Terminator" },
                { "diamond", "Decision" }, { "parallelogram", "Data" }, { "document", "Document" },
                { "predefined", "Predefined" }, { "manualinput", "Manual" }, { "cylinder", "Database" },
                { "hexagon", "Prepare" }, { "triangle", "Triangle" }, { "card", "Card" },
                { "delay", "Delay" }, { "display", "Display" }, { "or", "Or" }, { "summing", "Summing" },
                { "step", "Step" }, { "tape", "Stored" } } },
        { "General",
            { { "ellipse", "Ellipse" }, { "circle", "Circle" }, { "cloud", "Cloud" }, { "note", "Note" },
                { "callout", "Callout" }, { "cube", "Cube" }, { "actor", "Actor" }, { "text", "Text" } } },
        { "UML",
            { { "class", "Class" }, { "interface", "Interface" }, { "usecase", "Use case" },
                { "package", "Package" }, { "component", "Component" }, { "node3d", "Node" },
                { "artifact", "Artifact" }, { "entity", "Entity" } } },
        { "Electrical",
            { { "resistor", "Resistor" }, { "capacitor", "Capacitor" }, { "inductor", "Inductor" },
                { "diode", "Diode" }, { "battery", "Battery" }, { "ground", "Ground" },
                { "sourcedc", "DC source" }, { "sourceac", "AC source" }, { "lamp", "Lamp" },
                { "switch", "Switch" }, { "transistor", "Transistor" }, { "andgate", "AND" },
                { "orgate", "OR" }, { "notgate", "NOT" } } },
        { "Mechanical",
            { { "gear", "Gear" }, { "spring", "Spring" }, { "motorm", "Motor" }, { "valve", "Valve" },
                { "pulley", "Pulley" }, { "bearing", "Bearing" } } },
        { "Civil",
            { { "ibeam", "I-beam" }, { "column", "Column" }, { "footing", "Footing" }, { "door", "Door" },
                { "window", "Window" }, { "dimension", "Dimension" }, { "northarrow", "North" } } },
        { "Devices",
            { { "computer", "Computer" }, { "keyboard", "Keyboard" }, { "ram", "RAM" },
                { "workstation", "Workstation" }, { "cpu", "CPU" }, { "motherboard", "Motherboard" },
                { "gpu", "GPU" }, { "vlsi", "VLSI chip" }, { "router", "Router" },
                { "datacenter", "Datacenter" }, { "server", "Server" } } },
        { "Basic",
            { { "star5", "Star" }, { "pentagon", "Pentagon" }, { "octagon", "Octagon" },
                { "trapezoid", "Trapezoid" }, { "cross", "Cross" }, { "arrowR", "Arrow R" },
                { "arrowL", "Arrow L" }, { "arrowU", "Arrow U" }, { "arrowD", "Arrow D" },
                { "arrowH", "Double" } } },
        { "Network",
            { { "firewall", "Firewall" }, { "switchnet", "Switch" }, { "hub", "Hub" },
                { "loadbalancer", "Balancer" }, { "wifi", "Wi-Fi AP" }, { "laptop", "Laptop" },
                { "mobile", "Mobile" }, { "printer", "Printer" }, { "user", "User" } } },
        { "BPMN",
            { { "bpmnStart", "Start" }, { "bpmnEnd", "End" }, { "bpmnInter", "Intermediate" },
                { "bpmnGateway", "Gateway x" }, { "bpmnGatewayP", "Gateway +" }, { "bpmnData", "Data" },
                { "bpmnAnnotation", "Annotation" } } },
        { "Cloud / AWS",
            { { "awsEc2", "Compute" }, { "awsS3", "Bucket" }, { "awsLambda", "Function" },
                { "awsRds", "Database" }, { "queue", "Queue" }, { "vpc", "Container" } } },
    };
}

} // namespace

const QList<StencilCategory>& stencilCategories()
{
    // A function-local static is built on the first call (thread-safe in C++11), and the reference
    // returned stays valid for the rest of the program.
    static const QList<StencilCategory> cats = buildCategories();
    return cats;
}

// Flattens category by category and then item by item, giving 104 keys from this catalogue in a
// new list on each call.
QStringList stencilKeys()
{
    QStringList keys;
    for (const StencilCategory& category : stencilCategories())
        for (const auto& item : category.items)
            keys << item.first;
    return keys;
}
